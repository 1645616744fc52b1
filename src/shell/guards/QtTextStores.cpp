/*
 * Hands out the texts Qt keeps inside documents and layouts as strings that share Qt's own
 * buffers, or adds nothing when KELVANE_QT_TEXT_STORES is not defined, so callers need no
 * condition of their own.
 */
#include "shell/guards/QtTextStores.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#ifdef KELVANE_QT_TEXT_STORES
#include <private/qtextdocument_p.h>
#include <private/qtextengine_p.h>
#endif

namespace kv {

#ifdef KELVANE_QT_TEXT_STORES

bool ReachesQtTextStores()
{
    return true;
}

void TakeQtDocumentStores(const QTextDocument& document, QList<QString>& texts)
{
    if (const QTextDocumentPrivate* store = QTextDocumentPrivate::get(&document))
        texts.push_back(store->buffer());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (const QTextLayout* layout = block.layout())
            TakeQtLayoutStore(*layout, texts);
}

void TakeQtLayoutStore(const QTextLayout& layout, QList<QString>& texts)
{
    // The layout data exists only once the text has been laid out, so a layout without it adds
    // nothing.
    const QTextEngine* engine = layout.engine();
    if (engine && engine->layoutData)
        texts.push_back(engine->layoutData->string);
}

#else

bool ReachesQtTextStores()
{
    return false;
}

void TakeQtDocumentStores(const QTextDocument&, QList<QString>&) {}

void TakeQtLayoutStore(const QTextLayout&, QList<QString>&) {}

#endif

} // namespace kv
