// Sessions with media players through libmtp.
#pragma once
#include <memory>
#include "plat/device.h"

namespace plat::device {

// Opens the player's one session (the caller shares it). Fails with
// kErrGone when the player is no longer there, kErrBusy when another
// program holds it.
Result<std::shared_ptr<MediaSession>> OpenMtpSession(const MediaPlayer& player);

}  // namespace plat::device
