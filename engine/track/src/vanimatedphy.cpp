/*
 * Lets one owned rigid body drive the model: Update gives the body its weight and copies its pose
 * to the model's node.
 */
#include <engine/track/vanimatedphy.h>

#include <engine/track/vmovablebody.h>
#include <engine/track/vtrackmodel.h>

VAnimatedPhy::~VAnimatedPhy() {
  delete body;
}

void VAnimatedPhy::SetBody(VMovableBody* b) {
  if (b != body) delete body;
  body = b;
}

void VAnimatedPhy::Update(const int* /*deltaMs*/) {
  if (!body) return;
  // Forces are cleared first, so that gravity is applied afresh and does not add up.
  body->ResetForces();
  body->AddWorldForce(DVector3(0, -GetGravity() * body->GetMass(), 0));
  DMatrix4 m;
  body->GetKitMatrix(&m);
  if (model) model->SetNodeMatrix(m);
}

void VAnimatedPhy::PaintDebug(const QColor* colour) {
  PaintBodyOutline(body, colour);
}

void VAnimatedPhy::Reset() {
  VAnimated::Reset();
  if (!body) return;
  // The body goes back to where the object stands.
  body->SetInitialPose(position, orientation);
  body->ResetToInitialPose();
}
