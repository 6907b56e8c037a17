// File properties: a modal skinned popup (template 6005) that shows the
// name, folder path, size, title, album, audio codec, bit rate and channels
// of one media file. Construct with the parent, SetFile, DoModal.
//
// Threads: one user-interface thread uses the object.
#pragma once
#include <string>

#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "plat/framework.h"

namespace QMZ::Dialog {

class QMZ_Dialog_FileProperty : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_FileProperty)

 public:
  static constexpr UINT IDD = 6005;
  static constexpr int IDC_NAME = 5007, IDC_PATH = 5008, IDC_TITLE = 5009, IDC_ALBUM = 5010, IDC_CODEC = 5011,
                       IDC_BITRATE = 5012, IDC_CHANNELS = 5013, IDC_SIZE = 5014;

  explicit QMZ_Dialog_FileProperty(CWnd* parent = nullptr);
  ~QMZ_Dialog_FileProperty() override;

  // Reads the file's properties into the texts; 1 when they were read, 0
  // when no media item could be made of the path (the name and path are
  // shown anyway).
  int SetFile(const char* path);

  // The texts, for the caller and the tests.
  const CString& Text(int id) const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

  CString m_strName, m_strPath, m_strSize, m_strTitle, m_strAlbum, m_strCodec, m_strBitRate, m_strChannels;
};

}  // namespace QMZ::Dialog
