// Renders every skinned control with the program's dark skin, in each of its states, into one
// picture (controls-gallery.png in the build folder) for a look by eye, and checks that the skin's
// pictures are there and that the states look different from each other.

#include "ControlTesting.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSkin.h"
#include "KelvraSlider.h"
#include "SimpleKelvraButton.h"

#include <QDir>
#include <QLabel>
#include <QtTest>

using namespace ControlTesting;
using KelvraSkin::Glyph;

namespace {

// Builds one dark form of skinned controls at fixed positions. Its helpers create a child, style
// it and hand back the pointer, so that the test can put it into a state by events or setters
// before the form is painted as a whole. The controls must stay direct children, because their
// geometry is later used to cut their own area out of the finished picture. The form owns them
// through Qt's parent link, so nothing is deleted by hand.
class Gallery : public QWidget {
  public:
    Gallery() {
        setPalette(KelvraSkin::darkPalette());
        setAutoFillBackground(true);
        // No layout is used, so the form must be large enough for the fixed positions below. The
        // lowest note is the tightest: it starts at 546, is 14 high and ends exactly at 560.
        resize(980, 560);
    }

    void heading(const QString& text, int y) {
        auto* label = new QLabel(text, this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setGeometry(16, y, 600, 18);
    }

    // Puts a small label below a rectangle, which need not belong to a control. QRect::bottom() is
    // the last row inside, so a control at y 34 with height 28 ends at 61 and its note starts at
    // 64. Narrow rectangles still get 90 pixels of text width.
    void note(const QString& text, QRect under) {
        auto* label = new QLabel(text, this);
        label->setForegroundRole(QPalette::PlaceholderText);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
        label->setGeometry(under.left(), under.bottom() + 3, qMax(under.width(), 90), 14);
    }

    // Leaving out the glyph keeps the styled button as it is. For a lone icon the test passes an
    // empty caption and no glyph, then calls setButtonIcon on the result.
    TKelvraButton* button(const QString& caption, QRect where, std::optional<Glyph> glyph = {}) {
        auto* b = new TKelvraButton(this);
        KelvraSkin::styleButton(*b);
        b->setCaption(caption);
        b->setGeometry(where);
        if (glyph)
            KelvraSkin::setButtonGlyph(*b, *glyph);
        return b;
    }

    TSimpleKelvraButton* link(const QString& caption, QRect where, bool dropDown) {
        auto* b = new TSimpleKelvraButton(this);
        KelvraSkin::styleLinkButton(*b, dropDown);
        b->setCaption(caption);
        b->setGeometry(where);
        return b;
    }

    // The level is set last, on a meter that already has its size and style. A second setProgress
    // by the caller, after a paint, gives the falling marker.
    TKelvraProgress* meter(QRect where, TKelvraProgressType type, int level) {
        auto* m = new TKelvraProgress(this);
        m->setGeometry(where);
        KelvraSkin::styleLevelMeter(*m, type);
        m->setProgress(level);
        return m;
    }

    // Type and size are set before styling, so styleSlider receives the slider in its final
    // orientation.
    TKelvraSlider* slider(QRect where, TKelvraSliderType type, int position) {
        auto* s = new TKelvraSlider(this);
        s->setSliderType(type);
        s->setGeometry(where);
        KelvraSkin::styleSlider(*s);
        s->setPosition(position);
        return s;
    }
};

// Compares the pixels with the top-left one and stops at the first difference. The image must have
// at least one pixel; a one-pixel image counts as uniform.
bool isUniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Cuts the control's area out of the gallery picture. geometry() is relative to the parent, so
// this fits only direct children of the rendered form. Whatever lies over the control in the form
// is part of the tile too.
QImage tile(const QImage& picture, const QWidget& control) {
    return picture.copy(control.geometry());
}

} // namespace

class ControlsGallery : public QObject {
    Q_OBJECT

  private slots:
    void skinPicturesAreCompiledIn();
    void galleryOfAllStates();
};

void ControlsGallery::skinPicturesAreCompiledIn() {
    // Walks the enum by number, so the glyphs from Record to Settings must be consecutive. A glyph
    // added after Settings would not be checked until this bound is moved.
    for (int g = int(Glyph::Record); g <= int(Glyph::Settings); ++g) {
        for (const bool lit : {false, true}) {
            const QPixmap picture = KelvraSkin::glyph(Glyph(g), lit);
            // The null check comes first because a failed QVERIFY2 leaves the function, so the
            // pixel below is never read from an empty image.
            QVERIFY2(!picture.isNull(), qPrintable(QStringLiteral("glyph %1 lit %2").arg(g).arg(lit)));
            QCOMPARE(picture.size(), QSize(16, 16));
            // The controls key the top-left pixel: it must be see-through in every glyph.
            QCOMPARE(qAlpha(picture.toImage().pixel(0, 0)), 0);
        }
    }
    QVERIFY(!KelvraSkin::dropArrow().isNull());
    QCOMPARE(qAlpha(KelvraSkin::dropArrow().toImage().pixel(0, 0)), 0);

    // A styled button must have a picture in each of its image slots. One empty slot, even of a
    // look that is not showing, can leave the whole button unpainted, as missingImagePaintsNothing
    // in the button tests shows.
    TKelvraButton button;
    KelvraSkin::styleButton(button);
    for (int i = 0; i < TKelvraButton::ImageCount; ++i)
        QVERIFY(!button.image(TKelvraButton::Image(i)).isNull());
}

// Sets up the states first, then renders the form once and compares areas of that one picture. A
// state must therefore last until the render: pressed controls get no release, and hovered ones
// are not left again.
void ControlsGallery::galleryOfAllStates() {
    Gallery g;

    g.heading(QStringLiteral("TKelvraButton"), 10);
    // The normal, hot and down buttons share caption, glyph and size, so a difference between
    // their tiles can come only from the state.
    auto* normal = g.button(QStringLiteral("&Record .."), QRect(16, 34, 110, 28), Glyph::Record);
    g.note(QStringLiteral("normal"), normal->geometry());
    auto* hovered = g.button(QStringLiteral("&Record .."), QRect(136, 34, 110, 28), Glyph::Record);
    enter(*hovered, QPoint(20, 10));
    g.note(QStringLiteral("hot (no hover look)"), hovered->geometry());
    auto* down = g.button(QStringLiteral("&Record .."), QRect(256, 34, 110, 28), Glyph::Record);
    mouse(*down, QEvent::MouseButtonPress, QPoint(20, 10));
    g.note(QStringLiteral("down"), down->geometry());
    auto* lit = g.button(QStringLiteral("Enab&led"), QRect(376, 34, 110, 28), Glyph::Check);
    lit->setOnState(true);
    g.note(QStringLiteral("OnState (lit)"), lit->geometry());
    auto* focused = g.button(QStringLiteral("S&top"), QRect(496, 34, 90, 28), Glyph::Stop);
    // The helper is used on three controls of this form, so that one picture shows them all
    // focused. Real keyboard focus would belong to one widget at a time.
    focus(*focused, true);
    g.note(QStringLiteral("focused"), focused->geometry());
    auto* disabled = g.button(QStringLiteral("Kee&p"), QRect(596, 34, 90, 28), Glyph::Keep);
    disabled->setEnabled(false);
    g.note(QStringLiteral("disabled"), disabled->geometry());
    auto* right = g.button(QStringLiteral("Disab&led"), QRect(696, 34, 110, 28), Glyph::Cross);
    right->setGlyphAlign(TKelvraButtonGlyphAlign::GRIGHT);
    g.note(QStringLiteral("glyph right"), right->geometry());
    auto* elided =
        g.button(QStringLiteral("Stop all Schedules &Now"), QRect(816, 34, 120, 28), Glyph::StopAll);
    g.note(QStringLiteral("caption elided"), elided->geometry());
    auto* plain = g.button(QStringLiteral("O&K"), QRect(16, 84, 75, 25));
    g.note(QStringLiteral("no glyph, 75x25"), plain->geometry());
    // These are the fourteen glyphs that the captioned buttons above do not use.
    const Glyph others[] = {Glyph::Play,    Glyph::Pause,  Glyph::Rewind,  Glyph::Forward, Glyph::Add,
                            Glyph::Remove,  Glyph::Change, Glyph::Details, Glyph::Open,    Glyph::Save,
                            Glyph::Convert, Glyph::Help,   Glyph::Source,  Glyph::Settings};
    int x = 106;
    for (const Glyph glyph : others) {
        auto* b = g.button(QString(), QRect(x, 84, 30, 26));
        KelvraSkin::setButtonIcon(*b, glyph);
        // A step of 36 is the 30-pixel button plus a gap of 6. After fourteen icons x is 106 + 14
        // * 36 = 610, where the lit one follows.
        x += 36;
    }
    auto* glyphsLit = g.button(QString(), QRect(x, 84, 30, 26));
    KelvraSkin::setButtonIcon(*glyphsLit, Glyph::Play);
    glyphsLit->setOnState(true);
    // A second size shows that the icon is centred by the button's own size. It starts at 80
    // instead of 84 to keep the row's middle: 80 + 17 and 84 + 13 are both 97.
    auto* bigIcon = g.button(QString(), QRect(x + 36, 80, 44, 34));
    KelvraSkin::setButtonIcon(*bigIcon, Glyph::Record);
    g.note(QStringLiteral("icons kept centred"), QRect(x - 20, 102, 110, 14));

    g.heading(QStringLiteral("TSimpleKelvraButton"), 128);
    auto* linkUp = g.link(QStringLiteral("Record Source"), QRect(16, 152, 130, 22), true);
    g.note(QStringLiteral("up"), linkUp->geometry());
    auto* linkOver = g.link(QStringLiteral("Record Source"), QRect(156, 152, 130, 22), true);
    enter(*linkOver, QPoint(10, 10));
    g.note(QStringLiteral("mouse over"), linkOver->geometry());
    auto* linkDown = g.link(QStringLiteral("Record Source"), QRect(296, 152, 130, 22), true);
    mouse(*linkDown, QEvent::MouseButtonPress, QPoint(10, 10));
    g.note(QStringLiteral("down"), linkDown->geometry());
    auto* linkFocus = g.link(QStringLiteral("Setting the Record Source"), QRect(436, 152, 190, 22), false);
    focus(*linkFocus, true);
    g.note(QStringLiteral("focused"), linkFocus->geometry());
    auto* linkOff = g.link(QStringLiteral("Setting the Record Source"), QRect(636, 152, 190, 22), false);
    linkOff->setEnabled(false);
    g.note(QStringLiteral("disabled (tinted)"), linkOff->geometry());

    g.heading(QStringLiteral("TKelvraProgress: level meters (white line: the falling marker)"), 196);
    QList<TKelvraProgress*> meters;
    int y = 222;
    for (const int level : {12, 45, 72, 93, 100}) {
        meters << g.meter(QRect(16, y, 300, 8), TKelvraProgressType::LEVEL_METER, level);
        y += 14;
    }
    auto* falling = g.meter(QRect(16, y, 300, 8), TKelvraProgressType::LEVEL_METER, 85);
    // grab() paints the meter at once while it still stands at 85. Without it the only paint would
    // come after the drop to 40, with no higher level drawn before.
    falling->grab();
    falling->setProgress(40);
    g.note(QStringLiteral("12, 45, 72, 93, 100, then 85 falling to 40"), falling->geometry());
    auto* left = g.meter(QRect(340, 222, 10, 100), TKelvraProgressType::LEVEL_METER_V, 64);
    auto* rightV = g.meter(QRect(354, 222, 10, 100), TKelvraProgressType::LEVEL_METER_V, 90);
    rightV->grab();
    rightV->setProgress(58);
    // One note serves both meters, so it gets a rectangle around the pair instead of a control's
    // geometry.
    g.note(QStringLiteral("vertical L/R"), QRect(330, 222, 60, 100));
    auto* cell = g.meter(QRect(400, 222, 56, 10), TKelvraProgressType::LEVEL_METER, 55);
    g.note(QStringLiteral("grid row meter"), cell->geometry());

    g.heading(QStringLiteral("TKelvraProgress: blocks and marquee"), 346);
    auto* blocks = new TKelvraProgress(&g);
    blocks->setGeometry(16, 370, 300, 18);
    KelvraSkin::styleBlockProgress(*blocks);
    blocks->setProgress(45);
    g.note(QStringLiteral("NORMAL 45 %"), blocks->geometry());
    auto* marquee = new TKelvraProgress(&g);
    marquee->setGeometry(336, 370, 200, 18);
    KelvraSkin::styleMarquee(*marquee);
    marquee->setPingPongTimerEnabled(true);
    // Two forced paints give the marquee two frames before the one in the picture, without waiting
    // for the event loop.
    marquee->grab();
    marquee->grab();
    g.note(QStringLiteral("PING_PONG running"), marquee->geometry());

    g.heading(QStringLiteral("TKelvraSlider"), 412);
    auto* position = g.slider(QRect(16, 440, 300, 20), TKelvraSliderType::H_SLIDER, 35);
    g.note(QStringLiteral("position, trail to the knob"), position->geometry());
    auto* positionFocus = g.slider(QRect(336, 440, 200, 20), TKelvraSliderType::H_SLIDER, 70);
    focus(*positionFocus, true);
    g.note(QStringLiteral("focused"), positionFocus->geometry());
    auto* positionOff = g.slider(QRect(556, 440, 200, 20), TKelvraSliderType::H_SLIDER, 50);
    positionOff->setEnabled(false);
    g.note(QStringLiteral("disabled (tinted)"), positionOff->geometry());
    // Made directly instead of through slider(), which would apply the skin. It keeps its default
    // slider type.
    auto* bare = new TKelvraSlider(&g);
    bare->setGeometry(776, 440, 180, 20);
    bare->setPosition(40);
    g.note(QStringLiteral("no skin: drawn groove"), bare->geometry());
    auto* volume = g.slider(QRect(16, 480, 20, 70), TKelvraSliderType::V_SLIDER, 30);
    volume->setShowTrail(false);
    auto* volumeTrail = g.slider(QRect(56, 480, 20, 70), TKelvraSliderType::V_SLIDER, 60);
    auto* volumeOff = g.slider(QRect(96, 480, 20, 70), TKelvraSliderType::V_SLIDER, 50);
    volumeOff->setEnabled(false);
    g.note(QStringLiteral("vertical: plain, trail, disabled"), QRect(126, 530, 200, 14));

    const QImage picture = render(g);
    const QString folder = qEnvironmentVariable("KR_ARTIFACT_DIR", QDir::currentPath());
    // Saved before the comparisons, so the picture can be looked at even when one of them fails.
    // The folder must exist already, since save() does not create it and its failure ends the
    // test.
    QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("controls-gallery.png"))));

    // Every control shows something of its own, and its states look different.
    for (QWidget* control : g.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Labels are only annotations and are passed over. A control that painted nothing would
        // leave a tile of plain background, and the message then gives its class name.
        if (!qobject_cast<QLabel*>(control))
            QVERIFY2(!isUniform(tile(picture, *control)), qPrintable(control->metaObject()->className()));
    }
    // Hovering must change no pixel at all here, whereas the links below must react to it.
    QCOMPARE(tile(picture, *hovered), tile(picture, *normal));
    QVERIFY(tile(picture, *down) != tile(picture, *normal));
    QVERIFY(tile(picture, *linkOver) != tile(picture, *linkUp));
    QVERIFY(tile(picture, *linkDown) != tile(picture, *linkOver));
    // Both links are 190 wide and have the same caption; only the same left part of each is
    // compared.
    QVERIFY(tile(picture, *linkOff).copy(0, 0, 130, 22) != tile(picture, *linkFocus).copy(0, 0, 130, 22));
    // The enabled slider is 300 wide and the disabled one 200. Images of different size are
    // unequal in any case, so without the cut this check would pass whatever was drawn.
    QVERIFY(tile(picture, *positionOff) != tile(picture, *position).copy(0, 0, 200, 20));
    QVERIFY(tile(picture, *volumeOff) != tile(picture, *volume));
    // These two are only there to be seen and are not compared by name.
    Q_UNUSED(left);
    Q_UNUSED(volumeTrail);
}

QTEST_MAIN(ControlsGallery)
#include "tst_ControlsGallery.moc"
