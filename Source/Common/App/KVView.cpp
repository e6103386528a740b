#include "KVView.h"

#include "HXCore/HXStatus.h"

KVView::KVView(QWidget* inParent) : QWidget(inParent) {}

KVView::~KVView() = default;

int KVView::activateModule()
{
    return kHXStatusOK;
}
