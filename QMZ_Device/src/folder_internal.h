// Shared between the folder's base and its back ends.
#pragma once
#include <vector>

namespace QMZ::Device {

class QMZ_Folder;

// The data of a multi-delete in the common progress dialog.
struct QMZ_DeleteJob {
  QMZ_Folder* folder = nullptr;
  std::vector<int> indexes;  // ascending
};

}  // namespace QMZ::Device
