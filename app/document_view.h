#pragma once
// The widget that shows one document in a tab.

class CSumvelleDoc;
class QWidget;

QWidget* CreateDocumentView(CSumvelleDoc* doc, QWidget* parent);
