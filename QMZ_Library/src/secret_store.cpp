/*
 * Loads and stores secrets under a key and a name, in the desktop's secret service or in one file
 * per secret. Load and Store first read the mode from the environment, then ask the session bus
 * whether a service is running, and only then call the service or file functions. Each libsecret
 * call runs under a Deadline, whose thread cancels it when it takes too long. Files are replaced
 * through a temporary file and a rename, so a reader sees the old value or the new one. No state
 * is kept between calls.
 */
#include "secret_store.h"
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Util::secret {

namespace {

constexpr int kServiceTimeoutMs = 3000;

// Static, so the pointer stays valid after the return. The entry with a null name ends the
// attribute list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.quilstudio.Secret",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

enum class Mode { Auto, File, Service };

// Read anew by each Load and Store, so a changed variable counts from the next call on.
Mode ChosenMode() {
  const char* v = std::getenv("QMZ_SECRET_STORE");
  if (v && std::strcmp(v, "file") == 0) return Mode::File;
  if (v && std::strcmp(v, "service") == 0) return Mode::Service;
  return Mode::Auto;
}

// True when a session bus is reachable and a secret service runs on it. The
// service is not started on demand: that can take long or never answer.
bool ServiceAnswers() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    // Without an address the bus can only be the user's socket; never
    // start one (autolaunch) for this.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!run || !*run || ::stat((std::string(run) + "/bus").c_str(), &st) != 0) return false;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  // The question goes to the bus itself, which answers whether the name is owned without starting
  // the service. The wait is limited to 1000 ms, and a failed call leaves reply null, which counts
  // as no service.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  bool owned = false;
  if (reply) {
    gboolean b = FALSE;
    g_variant_get(reply, "(b)", &b);
    owned = b;
    g_variant_unref(reply);
  }
  if (error) g_error_free(error);
  g_object_unref(bus);
  return owned;
}

// Cancels a libsecret call that takes longer than the timeout.
class Deadline {
 public:
  Deadline() : cancel_(g_cancellable_new()) {
    // Started in the body, when the mutex, the condition and done_ already exist, because the
    // thread uses them at once.
    th_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_);
      // The predicate covers a destructor that set done_ before the wait began, and wakeups
      // without cause. It returns false only when the time is up and the call is still running.
      if (!cv_.wait_for(lock, std::chrono::milliseconds(kServiceTimeoutMs), [this] { return done_; }))
        g_cancellable_cancel(cancel_);
    });
  }
  ~Deadline() {
    {
      // done_ changes under the lock, otherwise the notification could fall between the thread's
      // test and its sleep and be missed, and the join would last the whole timeout.
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    // The thread must have ended before the unref, as it may be using cancel_ at this moment.
    th_.join();
    g_object_unref(cancel_);
  }
  GCancellable* get() { return cancel_; }

 private:
  GCancellable* cancel_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread th_;
};

// Separates three outcomes: an error is Failed, a value is Yes, and neither leaves the default No,
// meaning the service answered but holds no such secret.
Lookup ServiceLoad(const std::string& key, const std::string& name) {
  Deadline deadline;
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(Schema(), deadline.get(), &error, "key", key.c_str(),
                                             "name", name.c_str(), nullptr);
  Lookup out;
  if (error) {
    plat::LogF(plat::LogLevel::Warn, "settings", "secret service: cannot read %s: %s", name.c_str(),
               error->message);
    g_error_free(error);
    out.found = Found::Failed;
  } else if (value) {
    out.found = Found::Yes;
    out.value = value;
  }
  // libsecret's own free, which also wipes the memory; out.value holds a copy by now.
  if (value) secret_password_free(value);
  return out;
}

bool ServiceStore(const std::string& key, const std::string& name, const std::string& value) {
  Deadline deadline;
  GError* error = nullptr;
  gboolean ok;
  if (value.empty()) {
    secret_password_clear_sync(Schema(), deadline.get(), &error, "key", key.c_str(), "name",
                               name.c_str(), nullptr);
    // The clear call's return value tells whether something was removed, so success is judged by
    // the error alone: removing a secret that does not exist succeeds.
    ok = error == nullptr;
  } else {
    const std::string label = "Quil Studio: " + name;
    ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                    value.c_str(), deadline.get(), &error, "key", key.c_str(),
                                    "name", name.c_str(), nullptr);
  }
  if (error) {
    plat::LogF(plat::LogLevel::Warn, "settings", "secret service: cannot store %s: %s",
               name.c_str(), error->message);
    g_error_free(error);
    ok = FALSE;
  }
  return ok;
}

// Turns any text into part of a file name: "a/b" becomes "a_2Fb", so no path separator is left.
// The "_" itself becomes "_5F", which keeps an escaped character apart from the same characters
// written out.
std::string SafeName(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    out += (std::isalnum(c) || c == '-' || c == '.') ? std::string(1, char(c))
                                                     : plat::Format("_%02X", c);
  return out;
}

std::string SecretFolder() { return plat::Join(plat::ConfigFolder(), "secrets"); }

Lookup FileLoad(const std::string& key, const std::string& name) {
  Lookup out;
  const std::string path = FilePath(key, name);
  // O_NOFOLLOW makes the open fail when the file is a symbolic link, which is then reported as
  // Failed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A missing file is the ordinary case of no secret and stays No without a log line.
    if (errno != ENOENT) {
      plat::LogF(plat::LogLevel::Warn, "settings", "%s: cannot read: %s", path.c_str(),
                 std::strerror(errno));
      out.found = Found::Failed;
    }
    return out;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.found = Found::Failed;
      // Drops the part read so far, so a failed read never hands out half a secret.
      out.value.clear();
      break;
    }
    if (n == 0) {
      // Yes is set only at the end of the file, after every block has been appended.
      out.found = Found::Yes;
      break;
    }
    out.value.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

bool FileStore(const std::string& key, const std::string& name, const std::string& value) {
  const std::string folder = SecretFolder();
  const std::string path = FilePath(key, name);
  if (value.empty()) {
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    plat::LogF(plat::LogLevel::Error, "settings", "%s: cannot remove: %s", path.c_str(),
               std::strerror(errno));
    return false;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    plat::LogF(plat::LogLevel::Error, "settings", "%s: cannot create: %s", folder.c_str(),
               std::strerror(errno));
    return false;
  }
  ::chmod(folder.c_str(), 0700);
  // The temporary file lies beside the target because rename replaces a file in one step only
  // within one file system.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) {
    plat::LogF(plat::LogLevel::Error, "settings", "%s: cannot create: %s", temp.c_str(),
               std::strerror(errno));
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < value.size()) {
    // write may take fewer bytes than offered; done advances by what was taken and the loop sends
    // the rest.
    const ssize_t n = ::write(fd, value.data() + done, value.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // close stands on the left of the && so the descriptor is closed even when an earlier step
  // failed.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    plat::LogF(plat::LogLevel::Error, "settings", "%s: cannot write: %s", path.c_str(),
               std::strerror(errno));
    ::unlink(temp.c_str());
  }
  return ok;
}

}  // namespace

// Key "a b" and name "pw" give "a_20b.pw" in the secrets folder.
std::string FilePath(const std::string& key, const std::string& name) {
  return plat::Join(SecretFolder(), SafeName(key) + "." + SafeName(name));
}

Lookup Load(const std::string& key, const std::string& name) {
  const Mode mode = ChosenMode();
  if (mode != Mode::File && ServiceAnswers()) {
    Lookup found = ServiceLoad(key, name);
    // In Auto mode a plain No goes on to the file, since the secret may have been saved while no
    // service was running. A Failed is returned at once, so an older file copy does not hide the
    // trouble.
    if (found.found != Found::No || mode == Mode::Service) return found;
  } else if (mode == Mode::Service) {
    Lookup none;
    // With the service demanded but absent, Failed tells the caller that nothing could be looked
    // up, which is not the same as No.
    none.found = Found::Failed;
    return none;
  }
  return FileLoad(key, name);
}

bool Store(const std::string& key, const std::string& name, const std::string& value) {
  const Mode mode = ChosenMode();
  if (mode != Mode::File && ServiceAnswers()) {
    // A service that answers but refuses the value ends the attempt; there is no fallback to the
    // file, so the secret is not written there unasked.
    if (!ServiceStore(key, name, value)) return false;
    // A copy kept while no service answered is not needed any more.
    return FileStore(key, name, "");
  }
  if (mode == Mode::Service) return false;
  return FileStore(key, name, value);
}

}  // namespace QMZ::Util::secret
