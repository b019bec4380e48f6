#include "window/i2c_window.h"

#include "tuner/box_number.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// The layout is given in twips; 15 twips make one device-independent pixel,
// so Qt's high-DPI scaling keeps the proportions.
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

QFont windowFont()
{
    QFont font("MS Sans Serif");
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

QFont frequencyFont()
{
    QFont font = windowFont();
    font.setPointSizeF(13.5);
    return font;
}

template <typename Control>
Control *place(Control *control, const char *name, QRect geometry)
{
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

double boxNumber(const QLineEdit *box)
{
    return readBoxNumber(box->text().toStdString());
}

}

I2C::I2C(RSCOM &port, ShowMessage show)
    : showMessage(std::move(show)),
      ports(port, [this](std::string_view text) { showMessage(QString::fromUtf8(text.data(), qsizetype(text.size()))); }),
      tuner(port)
{
    layOut();
    connectEvents();
    Load();
}

void I2C::layOut()
{
    setObjectName("I2C");
    setWindowTitle("Quorvel, 32 kHz");
    setFixedSize(twips(0, 0, 4965, 4290).size());
    move(twips(1590, 1500, 0, 0).topLeft());
    setFont(windowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Midlight));
    setPalette(colours);
    setAutoFillBackground(true);

    Command1 = place(new QPushButton("FM", this), "Command1", twips(240, 120, 1935, 495));
    Text3 = place(new QLineEdit("8800", this), "Text3", twips(240, 840, 1215, 495));
    Command2 = place(new QPushButton("/100 MHz", this), "Command2", twips(1800, 840, 1095, 495));
    Command4 = place(new QPushButton("Suchen", this), "Command4", twips(3480, 840, 1215, 495));
    Frame1 = place(new QGroupBox("Lautstärke", this), "Frame1", twips(240, 1560, 4455, 615));
    HScroll1 = place(new QScrollBar(Qt::Horizontal, Frame1), "HScroll1", twips(1200, 240, 3135, 255));
    Command3 = place(new QPushButton("AM", this), "Command3", twips(240, 2400, 1935, 495));
    Text4 = place(new QLineEdit("549", this), "Text4", twips(240, 3120, 1215, 495));
    Command5 = place(new QPushButton(" kHz", this), "Command5", twips(1800, 3120, 1095, 495));
    Command6 = place(new QPushButton("Suchen", this), "Command6", twips(3480, 3120, 1215, 495));
    Option1 = place(new QRadioButton("COM1", this), "Option1", twips(360, 3840, 1095, 255));
    Option2 = place(new QRadioButton("COM2", this), "Option2", twips(1560, 3840, 1095, 255));
    Option3 = place(new QRadioButton("COM3", this), "Option3", twips(2760, 3840, 1095, 255));
    Option4 = place(new QRadioButton("COM4", this), "Option4", twips(3960, 3840, 1095, 255));

    Text3->setFont(frequencyFont());
    Text4->setFont(frequencyFont());

    HScroll1->setRange(0, 63);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    HScroll1->setValue(63);
    // A drag of the thumb changes the value once, on release.
    HScroll1->setTracking(false);
    // Qt's scroll bars step up with the Left key by default; the volume bar
    // goes the way its arrow points, and it takes the focus from Tab.
    HScroll1->setInvertedControls(false);
    HScroll1->setFocusPolicy(Qt::StrongFocus);

    // Each port button's id in the group is its port's number.
    portButtons = new QButtonGroup(this);
    int portNumber = 1;
    for (QRadioButton *option : {Option1, Option2, Option3, Option4})
        portButtons->addButton(option, portNumber++);
    Option2->setChecked(true);

    QWidget *tabOrder[] = {Option1, Option2, Text3, Text4, Command1, Command2, Command3,
                           Command4, Command5, Command6, Option3, Option4, Frame1, HScroll1};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void I2C::connectEvents()
{
    connect(Command1, &QPushButton::clicked, this, [this] { tuner.FM_Power_Up(); });
    connect(Command3, &QPushButton::clicked, this, [this] { tuner.AM_Power_Up(); });
    connect(Command2, &QPushButton::clicked, this, [this] { tuner.FM_Tune_Freq(boxNumber(Text3)); });
    connect(Command5, &QPushButton::clicked, this, [this] { tuner.AM_Tune_Freq(boxNumber(Text4)); });
    connect(Command4, &QPushButton::clicked, this, [this] { Text3->setText(QString::number(tuner.seekUp(Tuner::FM))); });
    connect(Command6, &QPushButton::clicked, this, [this] { Text4->setText(QString::number(tuner.seekUp(Tuner::AM))); });
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int value) { tuner.Set_Volume(value); });

    // Open_Port runs on every click of a port button, the selected one too, so
    // one click reopens a port whose adapter was plugged back in. The keyboard
    // clicks as well: an arrow key on the selected button moves the selection
    // by clicking the next one, the space bar clicks the focused one.
    // Selecting a button in code opens nothing.
    connect(portButtons, &QButtonGroup::idClicked, this, [this](int n) { ports.Open_Port(n); });
}

// Start-up chooses COM1 as the user would, with a click, so its port opens
// through the same binding.
void I2C::Load()
{
    ports.startUp([this] { Option1->click(); });
}

// Unload: never refuses the closing.
void I2C::closeEvent(QCloseEvent *event)
{
    ports.shutDown();
    event->accept();
}
