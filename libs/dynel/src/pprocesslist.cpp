/*
 * Runs linked nodes in fixed time steps: Run reads the timer, RunTo turns the elapsed time into
 * whole steps, and StepAll passes each step to the nodes.
 */
#include <dynel/pprocesslist.h>

#include <dynel/pprocessnode.h>
#include <tessel/qdebug.h>
#include <tessel/qtimer.h>

PProcessList::PProcessList(int step_) : step(step_), timer(new QTimer()) {
  if (step < 1) {
    qwarn("PProcessList(%d); step must be at least 1 ms; using 1", step);
    step = 1;
  }
}

PProcessList::~PProcessList() {
  // Nodes that outlive the list no longer name it.
  for (PProcessNode* n = first; n; n = n->next) n->list = nullptr;
  delete timer;
}

void PProcessList::StepAll(int time, int step_) {
  for (PProcessNode* n = first; n; n = n->next) n->Process(time, step_);
}

void PProcessList::RunTo(int now) {
  // A clock that went back is adopted without running any step.
  if (now < currentTime) {
    currentTime = now;
    return;
  }
  // Widened so the difference cannot overflow. The remainder stays pending: with step 5, going
  // from 0 to 12 runs 5 and 10 and leaves 2 ms.
  const long long k = (static_cast<long long>(now) - currentTime) / step;
  for (long long i = 0; i < k; i++) {
    currentTime += step;
    StepAll(currentTime, step);
  }
}

void PProcessList::Run() {
  if (!timer->IsRunning()) timer->Start();
  RunTo(timer->GetMilliSeconds());
}
