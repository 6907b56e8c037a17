// The exports of the music store library.
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_MusicStore/QMZ_MusicStore.h"

namespace QMZ::MusicStore {

void SetMessageBoxHandler(MessageBoxHandler handler) { QMZ::HttpDown::SetMessageBoxHandler(handler); }

}  // namespace QMZ::MusicStore
