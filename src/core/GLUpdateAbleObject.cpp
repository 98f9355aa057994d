#include <tovaro/core/GLUpdateAbleObject.h>

#include <mutex>
#include <unordered_map>

#include <tovaro/base/Assert.h>

namespace tovaro {

namespace {

struct TSideEntry {
    TNotifyEvent onChange;
    TVec4f recordedDefault{};
};

// Objects may be made and freed on more than one thread (a loader thread, a test's worker):
// the table is shared, so every use takes the lock. Only objects with a flag set ever look.
struct TSideTable {
    std::mutex lock;
    std::unordered_map<const TGLUpdateAbleObject*, TSideEntry> entries;
};

TSideTable& SideTable() {
    static TSideTable* table = new TSideTable;  // outlives every static owner of a colour
    return *table;
}

const TNotifyEvent kNoHandler;

}  // namespace

TOVARO_REGISTER_ABSTRACT(TGLUpdateAbleObject, TPersistent)
TOVARO_REGISTER_ABSTRACT(TGLCadenceAbleComponent, TComponent)
TOVARO_REGISTER_ABSTRACT(TGLUpdateAbleComponent, TGLCadenceAbleComponent)

TGLUpdateAbleObject::TGLUpdateAbleObject(TPersistent* owner) : mOwner(owner) {}

TGLUpdateAbleObject::~TGLUpdateAbleObject() {
    if (mSideFlags != 0) {
        TSideTable& table = SideTable();
        std::lock_guard guard(table.lock);
        table.entries.erase(this);
    }
}

const TNotifyEvent& TGLUpdateAbleObject::OnChangeSignal() const {
    if (!(mSideFlags & kHasChangeSignal)) return kNoHandler;
    TSideTable& table = SideTable();
    std::lock_guard guard(table.lock);
    // Entries are nodes: the reference stays valid while the object keeps its handler.
    return table.entries.find(this)->second.onChange;
}

void TGLUpdateAbleObject::SetOnChangeSignal(const TNotifyEvent& handler) {
    if (!handler) {
        DropSideEntry(kHasChangeSignal);
        return;
    }
    TSideTable& table = SideTable();
    std::lock_guard guard(table.lock);
    table.entries[this].onChange = handler;
    mSideFlags |= kHasChangeSignal;
}

const TVec4f* TGLUpdateAbleObject::RecordedDefault() const {
    if (!(mSideFlags & kHasRecordedDefault)) return nullptr;
    TSideTable& table = SideTable();
    std::lock_guard guard(table.lock);
    return &table.entries.find(this)->second.recordedDefault;
}

void TGLUpdateAbleObject::SetRecordedDefault(const TVec4f& value) {
    TSideTable& table = SideTable();
    std::lock_guard guard(table.lock);
    table.entries[this].recordedDefault = value;
    mSideFlags |= kHasRecordedDefault;
}

void TGLUpdateAbleObject::DropSideEntry(uint8_t flag) {
    if (!(mSideFlags & flag)) return;
    TSideTable& table = SideTable();
    std::lock_guard guard(table.lock);
    mSideFlags &= uint8_t(~flag);
    auto entry = table.entries.find(this);
    if (mSideFlags == 0) table.entries.erase(entry);
    else if (flag == kHasChangeSignal) entry->second.onChange.Clear();
}

void TGLUpdateAbleObject::SignalChange(TObject*) {
    if (mUpdating != 0 || !mOwner) return;
    if (auto* object = CastByType<TGLUpdateAbleObject>(mOwner))
        object->SignalChange(this);
    else if (auto* component = CastByType<TGLUpdateAbleComponent>(mOwner))
        component->SignalChange(this);
    if (mSideFlags & kHasChangeSignal) {
        const TNotifyEvent handler = OnChangeSignal();  // a copy: the handler may replace itself
        handler(this);
    }
}

void TGLUpdateAbleObject::EndUpdate() {
    Assert(mUpdating > 0, "Unbalanced Begin/EndUpdate");
    if (--mUpdating == 0) SignalChange(this);
}

void TGLCadenceAbleComponent::AdvanceTime(const TProgressStep&) {}

void TGLUpdateAbleComponent::SignalChange(TObject*) {
    if (TComponent* owner = Owner()) CheckedCast<TGLUpdateAbleComponent>(owner)->SignalChange(this);
}

}  // namespace tovaro
