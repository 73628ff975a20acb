/*
 * Links a node in at the head of its list on construction and takes it out on destruction, so the
 * newest node comes first.
 */
#include <dynel/pprocessnode.h>

#include <dynel/pprocesslist.h>
#include <tessel/qdebug.h>

PProcessNode::PProcessNode(PProcessList* list_) : list(list_) {
  if (!list) return;
  next = list->first;
  list->first = this;
}

PProcessNode::~PProcessNode() {
  if (!list) return;
  // Walks the links instead of the nodes, so removing the head needs no special case.
  for (PProcessNode** p = &list->first; *p; p = &(*p)->next)
    if (*p == this) {
      *p = next;
      break;
    }
}

void PProcessNode::Process(int time, int step) {
  if (next) next->Process(time, step);
}

void PProcessNode::Print(const char* text) {
  qdbg("PProcessNode() %s\n", text ? text : "");
}
