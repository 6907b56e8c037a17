/*
 * Copies a control's transparency settings, skin loader and bitmap; construction and assignment
 * each list the members by hand, so a new member must go into both.
 */
#include "QMZ_Controls/QMZ_Control.h"

namespace QMZ::Controls {

QMZ_Control::QMZ_Control(const QMZ_Control& other)
    : m_bUseTrans(other.m_bUseTrans), m_clrTrans(other.m_clrTrans), m_SkinLoader(other.m_SkinLoader) {
  m_MemBm.Create(other.m_MemBm, SRCCOPY);
}

QMZ_Control& QMZ_Control::operator=(const QMZ_Control& other) {
  if (this == &other) return *this;
  m_bUseTrans = other.m_bUseTrans;
  m_clrTrans = other.m_clrTrans;
  m_MemBm = other.m_MemBm;
  m_SkinLoader = other.m_SkinLoader;
  return *this;
}

}  // namespace QMZ::Controls
