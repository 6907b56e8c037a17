// Window messages of the live-update program (numbers fixed). The setup
// worker sends them to the update dialog; wParam is the setup runner.
#pragma once
#include "plat/types.h"

namespace QMZ::LiveUpdate {

constexpr UINT CM_QMZ_LIVEUPDATE_SETUP_START = 15024;
constexpr UINT CM_QMZ_LIVEUPDATE_SETUP_COMPLETE = 15025;
constexpr UINT CM_QMZ_LIVEUPDATE_SETUP_STOP = 15026;
constexpr UINT CM_QMZ_LIVEUPDATE_SETUP_ERROR = 15027;  // lParam: the error number
constexpr UINT CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_START = 15028;
constexpr UINT CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_END = 15029;
// Answered 0 when the programs to replace are closed; another answer stops
// the setup before anything is changed.
constexpr UINT CM_QMZ_LIVEUPDATE_CLOSE_PROGRAMS = 15031;
constexpr UINT CM_QMZ_LIVEUPDATE_RESTART = 15032;

}  // namespace QMZ::LiveUpdate
