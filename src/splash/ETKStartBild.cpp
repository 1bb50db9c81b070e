#include "splash/ETKStartBild.h"

#include <QLabel>
#include <QVBoxLayout>

TEtkStartBild::TEtkStartBild(QWidget* AOwner) : TEtkForm(AOwner) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Der Katalog wird gestartet..."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(420, 200);
}
