/*
 * Keeps the served databases under their names and swaps in a new version when a database's
 * directory is replaced, while readers finish on the version they hold. Open and Borrow fill the
 * list of slots once; afterwards just the version pointer inside a slot changes, under that slot's
 * mutex, so lookups need no lock on the list. Refresh compares the directory's device and inode
 * with those of the served version, opens and checks a changed directory completely, and then
 * exchanges the pointer. Watch repeats Refresh on a background thread, by timer and optionally on
 * SIGHUP, until the destructor stops and joins it.
 */
#include "catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

#include <boost/asio.hpp>

namespace lexora::server {

namespace {

// Opening a directory that is exchanged meanwhile is tried again this often.
constexpr int kOpenAttempts = 3;

// Device and inode together name a directory independently of its path. Files rewritten inside the
// same directory leave them unchanged, so a new version has to arrive as a new directory put in
// the old one's place.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// FNV-1a over the names, sizes and modification times of the directory's
// regular files, in name order: a new publication gives a new version, the
// same files give the same one on any restart.
std::optional<std::string> VersionOf(int dirfd) {
  // closedir also closes the descriptor it was given, so the listing works on a duplicate and the
  // caller's dirfd stays open. Until fdopendir succeeds the duplicate still has to be closed by
  // hand.
  int copy = ::dup(dirfd);
  if (copy < 0) return std::nullopt;
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    ::close(copy);
    return std::nullopt;
  }
  struct File {
    std::string name;
    long long size;
    long long sec;
    long nsec;
  };
  std::vector<File> files;
  while (dirent* e = ::readdir(d)) {
    struct stat st {};
    // Links are not followed, so a symbolic link is skipped just like "." and "..". A file that
    // vanishes between listing and stat is skipped too.
    if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    files.push_back({e->d_name, static_cast<long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec});
  }
  ::closedir(d);
  // readdir promises no order, and the hash depends on order, so without the sort the same files
  // could give different versions.
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(p)[i];
      h *= 1099511628211ull;
    }
  };
  for (const File& f : files) {
    // The extra byte is the string's terminating zero, which marks where the name ends and the
    // size begins.
    mix(f.name.data(), f.name.size() + 1);
    mix(&f.size, sizeof f.size);
    mix(&f.sec, sizeof f.sec);
    mix(&f.nsec, sizeof f.nsec);
  }
  // Sixteen hex digits and the terminating zero. With no regular files the hash keeps its starting
  // value and the text is cbf29ce484222325.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return std::string(text);
}

// Opens and checks one version of `dir`. Null with *error when it cannot be
// opened or its index and data cannot be read.
VersionRef OpenVersion(const std::string& name, const std::string& dir, bool with_lemmas,
                       std::string* error) {
  // Another round is taken only when the directory was exchanged during the attempt; other
  // failures return at once with their reason.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot open the directory";
      return nullptr;
    }
    struct stat st {};
    std::optional<std::string> version;
    if (::fstat(fd, &st) == 0) version = VersionOf(fd);
    ::close(fd);
    if (!version) {
      *error = "cannot read the directory";
      return nullptr;
    }
    std::string open_error;
    std::unique_ptr<Database> db = Database::Open(dir, &open_error);
    if (!db) {
      while (!open_error.empty() && open_error.back() == '\n') open_error.pop_back();
      *error = open_error.empty() ? "cannot open it" : open_error;
      return nullptr;
    }
    // The version was computed through the descriptor, but the database was opened by path. If the
    // path now leads to another directory, or to none, the two may not belong together, so both
    // are dropped and the attempt starts over.
    if (IdentityOf(dir) != Identity{st.st_dev, st.st_ino}) continue;  // exchanged meanwhile
    // Readable as a database: its first lemma has an entry whose senses read.
    std::vector<std::string> first = db->Complete("", 1);
    std::vector<Entry> entries;
    if (!first.empty()) entries = db->Describe(first.front());
    // A database without a single lemma fails here as well, because its entries stay empty.
    if (entries.empty() || entries.front().senses.empty() ||
        entries.front().senses.front().words.empty()) {
      *error = "its index or data cannot be read";
      return nullptr;
    }
    auto v = std::make_shared<DatabaseVersion>();
    v->name = name;
    v->directory = dir;
    v->version = *version;
    v->dev = st.st_dev;
    v->ino = st.st_ino;
    // The index is built from *db, so this must come before the pointer is moved away in the next
    // statement.
    if (with_lemmas) v->lemmas = std::make_shared<const LemmaIndex>(*db);
    v->db = std::move(db);
    return v;
  }
  *error = "it was replaced again while being opened";
  return nullptr;
}

// The empty name is refused because IndexOf takes it to mean the first database. Within the length
// limit "wn-3.0" passes, while "a b" and "a/b" do not.
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDatabaseNameBytes) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

}  // namespace

// Name and directory are set before the slot joins the list and are read without a lock
// afterwards. Current returns a counted reference, so a version replaced meanwhile lives on until
// its last reader lets go.
struct Catalog::Slot {
  std::string name;
  std::string directory;
  bool borrowed = false;
  std::optional<Identity> refused;  // the directory last refused; under refresh_mutex

  // The current version. A mutex held for the copy of a pointer, not the
  // library's atomic shared_ptr: that one's lock bit is beyond the race
  // checker's sight.
  VersionRef Current() const {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
  }
  // Puts `v` in place; the old version is let go after the lock (this may
  // be its last holder).
  void Replace(VersionRef v) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      current.swap(v);
    }
  }

 private:
  mutable std::mutex mutex;
  VersionRef current;
};

// The timer and the signal set refer to io, so they are declared after it and destroyed before it.
// The thread must be joined before this is destroyed, as a joinable std::thread ends the program
// in its destructor.
struct Catalog::Watcher {
  boost::asio::io_context io{1};
  boost::asio::steady_timer timer{io};
  std::optional<boost::asio::signal_set> hangup;
  std::thread thread;
};

// The first '=' splits: "animals=/srv/a" names the database animals, and "/srv/a" alone gets the
// default name. A path that itself contains '=' needs a name in front, since "/srv/a=b" would give
// the name "/srv/a", which the slash makes invalid.
std::optional<NamedDirectory> ParseNamedDirectory(const std::string& text) {
  std::size_t eq = text.find('=');
  NamedDirectory named;
  if (eq == std::string::npos) {
    named = {kDefaultDatabaseName, text};
  } else {
    named = {text.substr(0, eq), text.substr(eq + 1)};
    if (!ValidName(named.name)) return std::nullopt;
  }
  if (named.directory.empty()) return std::nullopt;
  return named;
}

Catalog::Catalog(bool with_lemmas) : with_lemmas_(with_lemmas) {}

Catalog::~Catalog() {
  if (watcher_) {
    // Stopping lets run() return, but a Refresh already under way finishes first. The join waits
    // for it because it still uses the slots.
    watcher_->io.stop();
    if (watcher_->thread.joinable()) watcher_->thread.join();
  }
}

std::unique_ptr<Catalog> Catalog::Open(const std::vector<NamedDirectory>& named_dirs,
                                       bool with_lemmas, std::string* error) {
  if (named_dirs.empty()) {
    *error = "no database to serve";
    return nullptr;
  }
  if (named_dirs.size() > kMaxDatabases) {
    *error = "at most " + std::to_string(kMaxDatabases) + " databases";
    return nullptr;
  }
  std::unique_ptr<Catalog> catalog(new Catalog(with_lemmas));
  for (const NamedDirectory& named : named_dirs) {
    // IndexOf answers size() for an unknown name, so another value means that the name is taken.
    // One failing database makes the whole Open fail, and the slots made so far go with the
    // catalog.
    if (catalog->IndexOf(named.name) != catalog->size()) {
      *error = "database " + named.name + " named twice";
      return nullptr;
    }
    std::string why;
    VersionRef v = OpenVersion(named.name, named.directory, with_lemmas, &why);
    if (!v) {
      *error = "cannot open database " + named.name + " in '" + named.directory + "': " + why;
      return nullptr;
    }
    auto slot = std::make_unique<Slot>();
    slot->name = named.name;
    slot->directory = named.directory;
    slot->Replace(std::move(v));
    catalog->slots_.push_back(std::move(slot));
  }
  return catalog;
}

std::unique_ptr<Catalog> Catalog::Borrow(const Database& db, bool with_lemmas, std::string name,
                                         const LemmaIndex* lemmas) {
  std::unique_ptr<Catalog> catalog(new Catalog(with_lemmas));
  auto v = std::make_shared<DatabaseVersion>();
  v->name = name;
  v->directory = db.directory();
  int fd = ::open(v->directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    v->version = VersionOf(fd).value_or(std::string(16, '0'));
    ::close(fd);
  } else {
    v->version = std::string(16, '0');
  }
  // The deleter does nothing: the caller keeps ownership and must keep the database, and the lemma
  // index if one is passed, alive for as long as a version from this catalog is held.
  v->db = std::shared_ptr<const Database>(&db, [](const Database*) {});
  if (lemmas != nullptr) {
    v->lemmas = std::shared_ptr<const LemmaIndex>(lemmas, [](const LemmaIndex*) {});
  } else if (with_lemmas) {
    v->lemmas = std::make_shared<const LemmaIndex>(db);
  }
  auto slot = std::make_unique<Slot>();
  slot->name = std::move(name);
  slot->directory = v->directory;
  // Refresh passes over borrowed slots, so the caller's database is not exchanged for one opened
  // here.
  slot->borrowed = true;
  slot->Replace(std::move(v));
  catalog->slots_.push_back(std::move(slot));
  return catalog;
}

// An empty name selects the first database; an unknown one gives size(). NameAt and At do not
// check their index, so callers compare with size() first, as Get does.
std::size_t Catalog::IndexOf(std::string_view name) const {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]->name == name) return i;
  }
  return slots_.size();
}

const std::string& Catalog::NameAt(std::size_t index) const { return slots_[index]->name; }

VersionRef Catalog::At(std::size_t index) const { return slots_[index]->Current(); }

VersionRef Catalog::Get(std::string_view name) const {
  std::size_t i = IndexOf(name);
  if (i >= slots_.size()) return nullptr;
  return At(i);
}

std::size_t Catalog::Refresh() {
  // One refresh runs at a time, whether it comes from the watcher or a direct call. Readers do not
  // wait for this lock, and the slow opening happens outside the slot's mutex.
  std::lock_guard<std::mutex> lock(refresh_mutex_);
  std::size_t swapped = 0;
  for (auto& slot : slots_) {
    if (slot->borrowed) continue;
    VersionRef old = slot->Current();
    std::optional<Identity> now = IdentityOf(slot->directory);
    // Nothing is done when the directory is missing for the moment, is still the one being served,
    // or is the one refused last time. The last case keeps a bad version from being opened and
    // logged again at each tick.
    if (!now || *now == Identity{old->dev, old->ino} || now == slot->refused) continue;
    std::string why;
    VersionRef fresh = OpenVersion(slot->name, slot->directory, with_lemmas_, &why);
    if (!fresh) {
      slot->refused = now;
      std::fprintf(
          stderr,
          "lexora: database %s: refused the new version in '%s' (%s); still serving version %s\n",
          slot->name.c_str(), slot->directory.c_str(), why.c_str(), old->version.c_str());
      continue;
    }
    slot->refused.reset();
    // Copied for the message below, because fresh is empty after the move.
    std::string version = fresh->version;
    slot->Replace(std::move(fresh));
    ++swapped;
    std::fprintf(stderr, "lexora: database %s: serving version %s of '%s'\n", slot->name.c_str(),
                 version.c_str(), slot->directory.c_str());
  }
  return swapped;
}

void Catalog::Watch(std::chrono::milliseconds period, bool handle_sighup) {
  if (watcher_) return;
  watcher_ = std::make_unique<Watcher>();
  Watcher& w = *watcher_;
  // The function restarts itself through a weak pointer, since a strong one would be a cycle that
  // is never freed. The thread's lambda holds the strong reference that keeps it alive while run()
  // works.
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [this, &w, period, weak = std::weak_ptr<std::function<void()>>(tick)] {
    w.timer.expires_after(period);
    w.timer.async_wait([this, weak](const boost::system::error_code& ec) {
      if (ec) return;
      // The timer is set again after Refresh returns, so the period counts from the end of one
      // check and slow checks do not pile up.
      Refresh();
      if (auto next = weak.lock()) (*next)();
    });
  };
  if (handle_sighup) {
    // The signal wait is armed before the thread starts, so a SIGHUP arriving early is still
    // picked up once run() begins. Its handler runs on the watcher thread like the timer's, hence
    // the two do not overlap.
    w.hangup.emplace(w.io, SIGHUP);
    auto on_hangup = std::make_shared<std::function<void()>>();
    *on_hangup = [this, &w, weak = std::weak_ptr<std::function<void()>>(on_hangup)] {
      w.hangup->async_wait([this, weak](const boost::system::error_code& ec, int) {
        if (ec) return;
        Refresh();
        if (auto next = weak.lock()) (*next)();
      });
    };
    (*on_hangup)();
    w.thread = std::thread([&w, tick, on_hangup] {
      (*tick)();
      w.io.run();
    });
  } else {
    w.thread = std::thread([&w, tick] {
      (*tick)();
      w.io.run();
    });
  }
}

}  // namespace lexora::server
