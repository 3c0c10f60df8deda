// The stored settings of the window's three look-only components: the
// fading banner AAFadeText1, the anti-aliased label AALabel1 and the skin
// SkinData1. Plain data, built on every platform.
#pragma once

#include "aa_rules.h"
#include "skin_settings.h"

namespace quarvel {

const aafont::FadeTextSettings& AAFadeText1Settings();
const aafont::LabelSettings& AALabel1Settings();
const skin::SkinSettings& SkinData1Settings();

}  // namespace quarvel
