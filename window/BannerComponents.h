// The banner, the anti-aliased label and the skin as components the window
// owns: each is the component pack's own class, given a name and an owner so
// that the window creates and finds it like its other components.
#pragma once

#include <string>
#include <utility>

#include "AAFadeText.h"
#include "AALabel.h"
#include "SkinData.h"
#include "platform/vcl/controls.h"

namespace quarvel {

template <class Part>
class TOwned : public vcl::TComponent, public Part {
 public:
  template <class... Args>
  TOwned(vcl::TComponent* owner, std::string name, Args&&... args)
      : vcl::TComponent(owner, std::move(name)), Part(std::forward<Args>(args)...) {}
};

using TAALabel = TOwned<aafont::TAALabel>;
using TAAFadeText = TOwned<aafont::TAAFadeText>;
using TSkinData = TOwned<skin::TSkinData>;

}  // namespace quarvel
