// DAnimLayer: one controller in the chain of a playing animation state. It
// advances the state's time or weight and, when done, hands over to the next
// controller (Finish); a state whose chain has run out is removed by its
// mixer. A layer owns the layers before it in the chain; the state owns the
// whole chain.
//
//   new DAnimLayerGotoWeight(1, 2, new DAnimLayerPlay(1, 1, nullptr))
//
// fades the state in, then plays it once.
#pragma once

class DAnimState;

class DAnimLayer {
 public:
  explicit DAnimLayer(DAnimLayer* next);
  // Deletes the layers before this one.
  virtual ~DAnimLayer();
  DAnimLayer(const DAnimLayer&) = delete;
  DAnimLayer& operator=(const DAnimLayer&) = delete;

  // Advances by dt seconds.
  virtual void Update(float dt) = 0;

  // Replaces the layer after this one (the old one and what follows it are
  // deleted) and gives it this layer's owner.
  void SetNext(DAnimLayer* layer);
  // The owning state goes on with the next layer (none ends the state).
  void Finish();

  DAnimLayer* GetPrevious() const { return previous; }
  DAnimLayer* GetNext() const { return next; }
  DAnimState* GetOwner() const { return owner; }

 protected:
  DAnimLayer* previous;  // owned
  DAnimLayer* next;
  DAnimState* owner;

 private:
  friend class DAnimState;
};

// Deletes the whole chain that starts with first.
void marlDeleteAnimLayerChain(DAnimLayer* first);
