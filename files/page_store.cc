#include "files/page_store.h"

#include "platform/file_io.h"

namespace kartownik {

struct PageFile::State {
  AtomicFile file;
};

struct PageStore::Impl {
  bool sync = true;
  bool finished = false;
};

PageFile::PageFile() = default;
PageFile::PageFile(PageFile&& other) noexcept = default;
PageFile& PageFile::operator=(PageFile&& other) noexcept {
  if (this != &other) {
    Discard();
    store_ = other.store_;
    state_ = std::move(other.state_);
    other.store_ = nullptr;
  }
  return *this;
}
PageFile::~PageFile() { Discard(); }

bool PageFile::WriteText(std::string_view text) { return state_ != nullptr && state_->file.WriteText(text); }

bool PageFile::Close() { return state_ != nullptr && state_->file.Close(); }

bool PageFile::Commit() {
  if (state_ == nullptr) return false;
  const bool ok = state_->file.Commit();
  state_.reset();
  store_ = nullptr;
  return ok;
}

void PageFile::Discard() {
  if (state_ == nullptr) return;
  state_->file.Discard();
  state_.reset();
  store_ = nullptr;
}

PageStore::PageStore(bool sync) : impl_(std::make_unique<Impl>()) {
  impl_->sync = sync;
  (void)MetadataNotKept();  // what list or settings files noted before
}

PageStore::~PageStore() {
  if (!impl_->finished) (void)Finish();
}

void PageStore::ReadyFolder(const std::string& page, FolderEntries* listing) { PrepareFolderFor(page, listing); }

void PageStore::ExpectReplaced(const std::string& page, std::size_t count) { PrepareSpares(page, count); }

bool PageStore::Open(const std::string& path, PageFile& file) {
  file.Discard();
  file.state_ = std::make_unique<PageFile::State>();
  file.store_ = this;
  if (file.state_->file.Open(path, impl_->sync, /*spares=*/true)) return true;
  file.state_.reset();
  file.store_ = nullptr;
  return false;
}

StoreReport PageStore::Finish() {
  StoreReport report;
  if (impl_->finished) return report;
  impl_->finished = true;
  FinishReleasingOldFiles();
  ReleaseWriteBuffer();
  (void)MetadataNotKept(&report.metadata_lost);
  if (impl_->sync) (void)SyncChangedFolders(&report.unsynced_folder);
  return report;
}

}  // namespace kartownik
