// The component base: a name, a 32-bit Tag, an owner, and the components it
// owns. Destroying a component destroys every component it owns, last created
// first. A component destroyed by other means leaves its owner's list itself.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/text.h"

namespace hr {

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  // Takes over ownership of component (removing it from its previous owner).
  void InsertComponent(TComponent* component);
  // Gives up ownership of component without destroying it.
  void RemoveComponent(TComponent* component);

  String Name;
  int32_t Tag = 0;

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
};

}  // namespace hr
