/*
 * Wires the Records window's signals to the record store held by RecordsHome, and wraps the
 * store's row operations, load and save for callers that have no window. Each row operation
 * reaches the store through RecordsHome::Records(), which makes the store on first use;
 * SaveRecords uses the store only if it already exists. When the main save fails, the list is
 * composed again and written through SaveRecordsFallback. One warning text then names the cause
 * and where the list went, or that it was lost.
 */
#include "ui/records_flow.h"

#include <QDir>
#include <QMessageBox>
#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/qt_text.h"
#include "records/record_store.h"
#include "ui/app_context.h"
#include "ui/handoff_flow.h"
#include "ui/play_flow.h"
#include "ui/records_window.h"

namespace xinglan {

void ConnectRecordsWindow(AppContext& ctx, RecordsWindow* records) {
    AppContext* c = &ctx;
    // The address goes into the link box before PlayLink is called, the same order TakeOutsideLink
    // uses.
    QObject::connect(records, &RecordsWindow::playRequested, records, [c](const std::string& address) {
        SetLinkBoxText(c->windows, address);
        PlayLink(*c);
    });
    QObject::connect(
        records, &RecordsWindow::outsidePlayerRequested, records,
        [c, records](const std::string& address) { HandToOutsidePlayer(c->windows, records, address); });
    QObject::connect(records, &RecordsWindow::removeRequested, records,
                     [c](int row) { RemoveRecord(c->recordsHome, row); });
    QObject::connect(records, &RecordsWindow::removeAllRequested, records,
                     [c] { RemoveAllRecords(c->recordsHome); });
    QObject::connect(records, &RecordsWindow::addByHandRequested, records, [c, records](const std::string& typed) {
        // Both failures end in the same refusal message: SplitManualRecord giving no entry, or the
        // store refusing it.
        const std::optional<RecordEntry> entry = SplitManualRecord(typed);
        if (entry && AddRecordAtTop(c->recordsHome, entry->name, entry->playAddress)) return;
        records->RefuseTypedRecord();
    });
}

bool AddRecordAtTop(RecordsHome& records, std::string name, std::string playAddress) {
    return records.Records().AddAtTop(std::move(name), std::move(playAddress));
}

bool RemoveRecord(RecordsHome& records, int row) { return records.Records().Remove(row); }

void RemoveAllRecords(RecordsHome& records) { records.Records().RemoveAll(); }

std::optional<RecordEntry> RecordAtRow(RecordsHome& records, int row) {
    return records.Records().EntryAt(row);
}

void LoadRecords(RecordsHome& records) { records.Records().Load(); }

namespace {

// Why a save failed, in the user's words.
QString SaveFailureReason(const std::error_code& why) {
    // EDQUOT is compared by its raw value because std::errc has no member for an exceeded quota.
    if (why == std::errc::no_space_on_device || why.value() == EDQUOT) return Ui("磁盘空间不足");
    if (why == std::errc::read_only_file_system) return Ui("所在的磁盘是只读的");
    if (why == std::errc::permission_denied || why == std::errc::operation_not_permitted)
        return Ui("没有写入的权限");
    if (why == std::errc::not_a_directory || why == std::errc::is_a_directory ||
        why == std::errc::no_such_file_or_directory)
        return Ui("记录文件的位置不可用");
    // Any other error falls back to the system's message text, read in the local 8-bit encoding.
    return Ui("写入出错：") + QString::fromLocal8Bit(why.message());
}

std::filesystem::path FallbackFolder(const RecordsHome& records) {
    // An empty fallbackFolder means the user's home folder. Qt gives it as UTF-16, so non-ASCII
    // paths keep their characters.
    if (!records.fallbackFolder.empty()) return records.fallbackFolder;
    return std::filesystem::path(QDir::homePath().toStdU16String());
}

}  // namespace

bool SaveRecords(RecordsHome& records, bool tell) {
    // Without a store nothing was read or changed.
    if (!records.store) return true;
    std::error_code why;
    if (records.store->Save(&why)) return true;

    QString text = Ui("播放记录保存失败（") + SaveFailureReason(why) + Ui("）。");
    // An empty composition counts as kept and writes no fallback file.
    const std::string bytes = records.store->Compose();
    bool kept = bytes.empty();
    if (!bytes.empty()) {
        std::error_code fallbackWhy;
        const std::optional<std::filesystem::path> fallback =
            SaveRecordsFallback(FallbackFolder(records), bytes, std::time(nullptr), &fallbackWhy);
        if (fallback) {
            kept = true;
            text += Ui("本次的播放记录已存到：") + QString::fromStdU16String(fallback->u16string());
        } else {
            text += Ui("另存也失败了（") + SaveFailureReason(fallbackWhy) + Ui("），本次的播放记录没能保存。");
        }
    }
    // Without tell, the outcome is only returned. The box's exec runs a nested event loop until
    // the user answers.
    if (tell) {
        QMessageBox box(QMessageBox::Warning, Ui("警告"), text, QMessageBox::Ok);
        box.exec();
    }
    // True when the normal save worked, when the fallback file holds the list, or when the
    // composition was empty.
    return kept;
}

}  // namespace xinglan
