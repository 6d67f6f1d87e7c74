/*
 * Lets callers create the document widget without including the view's header.
 */
#include "app/document_view.h"

#include "view/sumvelle_view.h"

QWidget* CreateDocumentView(CSumvelleDoc* doc, QWidget* parent) { return new CSumvelleView(doc, parent); }
