// CCmdTarget: the root of everything that has a message map (windows,
// threads, the application object).
#pragma once
#include "plat/fw/msgmap.h"
#include "plat/fw/object.h"

// The extra data OnCmdMsg gets for WM_NOTIFY (code MAKELONG(code, WM_NOTIFY)).
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  // Looks a command up in the message map: nCode is the control
  // notification code of WM_COMMAND (CN_COMMAND for menus and accelerators),
  // or MAKELONG(code, WM_NOTIFY) with pExtra an AFX_NOTIFY. TRUE when a
  // handler took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // Runs the first entry of the map chain that matches; TRUE when one ran
  // and took the message (an _EX handler may decline).
  BOOL DispatchEntry(UINT message, UINT code, UINT id, const fw::Msg& m, LRESULT* result);
};
