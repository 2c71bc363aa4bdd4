/*
 * Sets the program's look for the whole application: a style sheet read from this library's
 * resources, Qt's own Chinese texts, and Qt styles chosen by number. The translator and each style
 * object are made at most once per run and kept, owned by the application.
 */
#include "platform/skin.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

// The skins live in this static library's resources, which the linker keeps
// only when asked to.
static void InitSkinResources() { Q_INIT_RESOURCE(skin); }

namespace xinglan {

void AttachSkin(int number) {
    QString sheet;
    // Any other number, or a resource that does not open, sets an empty sheet, which also clears a
    // sheet set earlier.
    if (number == kProgramSkin) {
        InitSkinResources();
        QFile file(QStringLiteral(":/xinglan/skins/skin25.qss"));
        if (file.open(QIODevice::ReadOnly)) sheet = QString::fromUtf8(file.readAll());
    }
    qApp->setStyleSheet(sheet);
}

bool LoadToolkitChinese() {
    static QTranslator* loaded = nullptr;
    // After a successful load, later calls return true without loading again; after a failed one,
    // the next call tries again.
    if (loaded) return true;
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}

void ApplyVisualStyle(QWidget* window, int number) {
    const char* name = number == kFusionVisualStyle    ? "Fusion"
                       : number == kWindowsVisualStyle ? "Windows"
                                                       : nullptr;
    if (!window || !name) return;
    // One style object per number, owned by the application.
    static QStyle* styles[4] = {};
    // The guard above lets only 1 and 3 reach here, so the index stays inside the four slots.
    QStyle*& style = styles[number];
    if (!style) {
        style = QStyleFactory::create(QString::fromLatin1(name));
        if (!style) return;
        style->setParent(qApp);
    }
    window->setStyle(style);
    // Setting a style on a widget does not pass it to its children, so each child present now is
    // set on its own; children added later keep their own style.
    for (QWidget* child : window->findChildren<QWidget*>()) child->setStyle(style);
}

}  // namespace xinglan
