// The mixin every skinned control carries beside its window class: the
// key-colour switch and colour, a memory bitmap and the control's own skin
// loader. Threads: the control's thread.
#pragma once
#include "QMZ_Controls/QMZ_MemBm.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"

namespace QMZ::Controls {

class QMZ_Control {
 public:
  // How a strip of state images is laid out.
  enum QMZ_IMG_OPTION { QMZ_IMG_VERT = 0, QMZ_IMG_HORZ = 1 };

  QMZ_Control() = default;
  QMZ_Control(const QMZ_Control& other);
  QMZ_Control& operator=(const QMZ_Control& other);
  ~QMZ_Control() = default;

  int m_bUseTrans = 0;
  COLORREF m_clrTrans = 0xFF00FF;
  QMZ_MemBm m_MemBm;
  QMZ::Skin::QMZ_SkinLoader m_SkinLoader;
};

}  // namespace QMZ::Controls
