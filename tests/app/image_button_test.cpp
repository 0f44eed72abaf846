// The image buttons' drawing rules, one case per rule, with the pixels read back from a memory
// context the buttons draw into.
#include "app/shell/image_button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/ad/ad_resource.h"
#include "app/ad/sampling_buttons.h"
#include "app/da/da_buttons.h"
#include "app/da/da_resource.h"
#include "app/gpio/gpio_buttons.h"
#include "app/gpio/gpio_resource.h"
#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10_doc.h"
#include "app/shell/pages.h"
#include "app/shell/view_button.h"
#include "platform/gfx/gdi.h"

namespace krv {
namespace {

// Expectations compare exact pixel values, so these colours have to match what the buttons paint,
// down to the last unit. kUntouched differs from each face and ink colour here, which lets a test
// tell a pixel that was painted from one that was left alone.
constexpr Pixel kFace = MakePixel(230, 230, 230);
constexpr Pixel kLowColourFace = MakePixel(0, 0, 160);
constexpr Pixel kHeaderFace = MakePixel(192, 192, 192);  // COLOR_BTNFACE
constexpr Pixel kUntouched = MakePixel(255, 0, 255);     // what the context held before
constexpr Pixel kBlack = MakePixel(0, 0, 0);
constexpr Pixel kBlue = MakePixel(0, 0, 255);
constexpr Pixel kGrey = MakePixel(80, 80, 80);

// One button of a class on a parent window, drawn on request into a memory context.
class ButtonBench {
 public:
  // Takes ownership of the button and gives it a real window. The parent lacks WS_VISIBLE, so the
  // tests read the memory bitmap instead of the screen. The bitmap has exactly the button's size,
  // so whatever falls outside the button is cut off.
  ButtonBench(std::unique_ptr<CImageButton> button, int id, const wchar_t* caption, int width,
              int height)
      : m_button(std::move(button)), m_id(id), m_width(width), m_height(height) {
    m_parent = CreateWindowEx(0, WC_STATIC, L"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
    // For a WS_CHILD window the menu argument carries the control id, hence the cast.
    HWND control =
        CreateWindowEx(0, WC_BUTTON, caption, WS_CHILD | BS_OWNERDRAW, 0, 0, width, height,
                       m_parent, reinterpret_cast<HMENU>(std::uintptr_t(id)), nullptr, nullptr);
    // Ties the C++ object to the window. Draw passes m_hWnd on, so this has to come before the
    // first request.
    m_button->SubclassWindow(control);
    m_dc.CreateCompatibleDC(nullptr);
    m_bitmap.CreateCompatibleBitmap(&m_dc, width, height);
    m_dc.SelectObject(&m_bitmap);
  }
  // The button's window goes before its parent, because destroying the parent would destroy the
  // child with it. The button object itself is freed after this body, when m_button is destroyed,
  // so it outlives its window.
  ~ButtonBench() {
    m_dc.DeleteDC();  // lets the bitmap go
    m_button->DestroyWindow();
    DestroyWindow(m_parent);
  }

  CImageButton& button() { return *m_button; }
  CDC& dc() { return m_dc; }

  // Fills the context with kUntouched, then sends one owner-draw request.
  const Surface& Draw(UINT action, UINT state = 0) {
    CRect all(0, 0, m_width, m_height);
    m_dc.FillSolidRect(&all, RGB(255, 0, 255));
    // The fields are, in order, control type, control id, item id (unused for buttons, so 0),
    // action, state, window, context, rectangle and item data. DrawItem is then called directly,
    // without a WM_DRAWITEM message through the parent.
    DRAWITEMSTRUCT item{ODT_BUTTON, static_cast<UINT>(m_id),   0, action, state, m_button->m_hWnd,
                        m_dc.m_hDC, {0, 0, m_width, m_height}, 0};
    m_button->DrawItem(&item);
    // This is a reference to the bitmap's own surface, not a copy, and the next Draw on this bench
    // paints over it. A test that compares two requests must copy the first result into a Surface.
    return *SurfaceOf(static_cast<HBITMAP>(m_bitmap.m_hObject));
  }

 private:
  std::unique_ptr<CImageButton> m_button;
  int m_id;
  int m_width;
  int m_height;
  HWND m_parent = nullptr;
  CBitmap m_bitmap;
  CDC m_dc;
};

class ImageButtons : public testing::Test {
 protected:
  // A failed ASSERT here is fatal, so the test body does not run without its resources or window
  // classes.
  void SetUp() override {
    ASSERT_TRUE(RegisterAppResources());
    ASSERT_TRUE(RegisterMainFormAndPages());
  }
  // The colour depth is not part of the fixture, so a test that lowers it to 8 would otherwise
  // pass that on to the tests after it.
  void TearDown() override { SetDisplayBitsPerPixel(24); }

  // The button is given the address of the fixture's document, so a test can put `doc` into a
  // state and then draw. The bench must not outlive the fixture; the tests keep it in a local
  // variable.
  template <class Button>
  std::unique_ptr<ButtonBench> Bench(int id, const wchar_t* caption = L"", int width = 40,
                                     int height = 56) {
    auto button = std::make_unique<Button>();
    button->SetOwner(&doc);
    return std::make_unique<ButtonBench>(std::move(button), id, caption, width, height);
  }

  CKRVMX10Doc doc;
};

// The picture `id` lies at the top-left corner, cut at the button's size; the rest is the face.
::testing::AssertionResult ShowsPicture(const Surface& drawn, UINT id) {
  HBITMAP bitmap = LoadBitmapResource(id);
  if (!bitmap) return testing::AssertionFailure() << "no bitmap " << id;
  // Copied before DeleteObject, because the surface belongs to the bitmap.
  const Surface picture = *SurfaceOf(bitmap);
  DeleteObject(bitmap);
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      // The loops run over the drawn button, so the part of a larger picture beyond its edge is
      // not compared. With a smaller picture, the pixels right of it or below it must be the face.
      bool inside = x < picture.width() && y < picture.height();
      Pixel expected = inside ? picture.at(x, y) : kFace;
      if (drawn.at(x, y) != expected) {
        return testing::AssertionFailure()
               << "picture " << id << " differs at " << x << ", " << y << ": " << std::hex
               << drawn.at(x, y) << " instead of " << expected;
      }
    }
  }
  return testing::AssertionSuccess();
}

// The right and bottom edges are exclusive: {0, 0, 25, 22} covers columns 0 to 24 and rows 0 to
// 21. The area must lie within the surface, as nothing is clipped here.
int Count(const Surface& s, Pixel p, const Rect& area) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) n += s.at(x, y) == p;
  }
  return n;
}

// How far `p` lies from `face` towards `ink` when it is text in `ink` blended onto `face`
// (0 the face, 1 the ink); -1 when it is some other colour.
double ShareOfInk(Pixel p, Pixel face, Pixel ink) {
  const int channels[3][3] = {{RedOf(p), RedOf(face), RedOf(ink)},
                              {GreenOf(p), GreenOf(face), GreenOf(ink)},
                              {BlueOf(p), BlueOf(face), BlueOf(ink)}};
  // Stays -1 until some channel has yielded a share.
  double share = -1;
  for (const auto& c : channels) {
    // A channel in which face and ink agree says nothing about the share, and dividing by their
    // difference would be a division by zero. It only has to keep its value, give or take 1 for
    // rounding.
    if (c[1] == c[2]) {
      if (std::abs(c[0] - c[1]) > 1) return -1;
      continue;
    }
    // From face 230 to ink 80, a value of 155 gives (155 - 230) / (80 - 230) = 0.5. Values beyond
    // either end fall outside 0 to 1 and are rejected.
    const double s = double(c[0] - c[1]) / (c[2] - c[1]);
    if (s < 0 || s > 1) return -1;
    // The channels must agree on the share, but a narrow range makes rounding coarse, so the
    // tolerance grows as the range shrinks. From kFace to kBlue, red spans 230 and blue only 25: a
    // half-way pixel with red 115 and blue 242 gives 0.5 and 0.48, well within blue's tolerance of
    // about 0.084.
    if (share >= 0 && std::abs(s - share) > 2.0 / std::abs(c[2] - c[1]) + 1.0 / 255) return -1;
    share = s;
  }
  // If face and ink are the same colour, no channel sets a share and a matching pixel counts as
  // the face, 0.
  return std::max(share, 0.0);
}

// The pixels of `area` that show text in `ink` on `face`: at least half-way to the ink.
int CountInk(const Surface& s, Pixel face, Pixel ink, const Rect& area) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    // Faint edge pixels below half are left out, and so are foreign colours, whose share is -1.
    for (int x = area.left; x < area.right; ++x) n += ShareOfInk(s.at(x, y), face, ink) >= 0.5;
  }
  return n;
}

// Whether every pixel is `face`, `ink` or a blend of the two.
bool OnlyTextOn(const Surface& s, Pixel face, Pixel ink) {
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      if (ShareOfInk(s.at(x, y), face, ink) < 0) return false;
    }
  }
  return true;
}

bool AllOf(const Surface& s, Pixel p) { return Count(s, p, s.bounds()) == s.width() * s.height(); }

// The pixels that are neither of `faces`: the caption's.
Rect InkBounds(const Surface& s, std::initializer_list<Pixel> faces) {
  // Starts inside out, so the first hit sets all four edges; a single pixel at (5, 7) gives {5, 7,
  // 6, 8}. Without any ink, left stays at the width and top at the height, which passes a lower
  // limit such as `ink.left >= 5`. Callers therefore also need an upper limit or a minimum ink
  // count.
  Rect r{s.width(), s.height(), 0, 0};
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      if (std::find(faces.begin(), faces.end(), s.at(x, y)) != faces.end()) continue;
      r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
           std::max(r.bottom, y + 1)};
    }
  }
  return r;
}

TEST_F(ImageButtons, LowColourDisplaysShowOnlyTheNavyFaceAndTheCaption) {
  // Must be set before drawing; TearDown puts 24 back.
  SetDisplayBitsPerPixel(8);
  auto picture = Bench<CViewButton>(IDC_LOGO);
  EXPECT_TRUE(AllOf(picture->Draw(ODA_DRAWENTIRE), kLowColourFace));

  auto header = Bench<CGpioButton>(1000, L"GPIO Data", 120, 28);
  const Surface& s = header->Draw(ODA_DRAWENTIRE);
  Rect ink = InkBounds(s, {kLowColourFace});
  EXPECT_GE(ink.left, 5);
  EXPECT_GE(ink.top, 5);
  EXPECT_GT(CountInk(s, kLowColourFace, kBlack, s.bounds()), 20) << "the caption is still drawn";
  EXPECT_TRUE(OnlyTextOn(s, kLowColourFace, kBlack));
}

TEST_F(ImageButtons, HeadersHaveTheButtonFaceAndTheCaptionAtFiveFive) {
  auto header = Bench<CSamplingButton>(1001, L"Single Sampling Data", 160, 28);
  const Surface& s = header->Draw(ODA_DRAWENTIRE);
  Rect ink = InkBounds(s, {kHeaderFace});
  EXPECT_GE(ink.left, 5);
  // The upper limits leave room for the blank space a font puts left of and above its glyphs, so
  // the ink may start slightly past the text origin.
  EXPECT_LE(ink.left, 7);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.top, 9);
  EXPECT_TRUE(OnlyTextOn(s, kHeaderFace, kBlack)) << "no picture on a header";
}

TEST_F(ImageButtons, OtherButtonsShowTheirPictureAtTheTopLeftOverTheFace) {
  // A picture larger than the button is cut off; a smaller one leaves the face around it.
  auto lamp = Bench<CGpioButton>(1011, L"", 32, 52);
  EXPECT_TRUE(ShowsPicture(lamp->Draw(ODA_DRAWENTIRE), IDB_LAMP_LOW));
  auto step = Bench<CDaButton>(1029, L"", 30, 30);
  EXPECT_TRUE(ShowsPicture(step->Draw(ODA_DRAWENTIRE), IDB_STEP_UP));
}

TEST_F(ImageButtons, AHeldDownStateButtonKeepsItsLook) {
  for (auto& bench :
       {Bench<CSamplingButton>(1030), Bench<CDaButton>(1031), Bench<CGpioButton>(1012)}) {
    // The context still holds the fill from Draw, so the press painted nothing at all.
    EXPECT_TRUE(AllOf(bench->Draw(ODA_SELECT, ODS_SELECTED | ODS_FOCUS), kUntouched));
    // The release repaints it.
    EXPECT_FALSE(AllOf(bench->Draw(ODA_SELECT, ODS_FOCUS), kUntouched));
  }
}

TEST_F(ImageButtons, OtherButtonsHeldDownArePaintedAsReleased) {
  doc.m_model = ADAPTER_KRV_AI10;
  auto link = Bench<CViewButton>(IDC_DA, L"D/A", 86, 22);
  // A copy is essential: with a reference, the next line would compare the bitmap with itself and
  // pass whatever was drawn.
  const Surface released = link->Draw(ODA_DRAWENTIRE);
  EXPECT_EQ(link->Draw(ODA_SELECT, ODS_SELECTED), released);
  auto header = Bench<CGpioSetButton>(1000, L"GPIO Setting", 120, 28);
  const Surface header_released = header->Draw(ODA_DRAWENTIRE);
  EXPECT_EQ(header->Draw(ODA_SELECT, ODS_SELECTED), header_released);
}

TEST_F(ImageButtons, AFocusChangeDrawsOnlyTheCaption) {
  auto header = Bench<CSamplingSetButton>(1000, L"Channel Select", 120, 28);
  // Since no face is painted, the caption's edges blend into the fill colour, and the checks below
  // use kUntouched as the face.
  const Surface& s = header->Draw(ODA_FOCUS, ODS_FOCUS);
  Rect ink = InkBounds(s, {kUntouched});
  EXPECT_GE(ink.left, 5);
  EXPECT_GE(ink.top, 5);
  EXPECT_TRUE(OnlyTextOn(s, kUntouched, kBlack)) << "neither a face nor a focus rectangle";
  EXPECT_GT(CountInk(s, kUntouched, kBlack, s.bounds()), 20);
  const Surface gained = s;
  EXPECT_EQ(header->Draw(ODA_FOCUS, 0), gained) << "losing the focus draws the same";
}

TEST_F(ImageButtons, AnEmptyCaptionDrawsNoText) {
  // ODS_FOCUS is set as well, so a focus rectangle would also break the uniform face.
  auto header = Bench<CSamplingSetButton>(1001, L"", 120, 28);
  EXPECT_TRUE(AllOf(header->Draw(ODA_DRAWENTIRE, ODS_FOCUS), kHeaderFace));
  auto picture = Bench<CSamplingButton>(1031, L"", 25, 25);
  EXPECT_TRUE(ShowsPicture(picture->Draw(ODA_DRAWENTIRE), IDB_SETTINGS));
}

TEST_F(ImageButtons, TheDrawingStateIsGivenBackAndNothingIsLeftAlive) {
  doc.m_model = ADAPTER_KRV_AO10;
  const GdiCounts before = LiveGdiObjects();
  {
    auto link = Bench<CViewButton>(IDC_AD, L"A/D", 86, 22);
    // Taken with the bench alive, so the later comparison covers the drawing alone; `before`
    // covers the bench and the button as well.
    const GdiCounts bench = LiveGdiObjects();
    link->dc().SetTextColor(RGB(1, 2, 3));
    link->Draw(ODA_DRAWENTIRE, ODS_FOCUS);
    EXPECT_EQ(link->dc().GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(link->dc().GetBkMode(), OPAQUE);
    // SaveDC returns the depth of the saved-state stack, so a save left unrestored by DrawItem
    // would make this 2 or more.
    EXPECT_EQ(link->dc().SaveDC(), 1) << "every save was restored";
    EXPECT_EQ(LiveGdiObjects(), bench);
  }
  EXPECT_EQ(LiveGdiObjects(), before);
}

struct LinkCase {
  AdapterModel model;
  int id;
  Pixel colour;
};

TEST_F(ImageButtons, PageLinksAreGreyForAPageTheModelLacks) {
  // The MX10 has all three pages, the AI10 lacks D/A and the AO10 lacks A/D. Each link gets the
  // same caption below, so its colour can come only from the control id and the model.
  const LinkCase cases[] = {
      {ADAPTER_KRV_MX10, IDC_AD, kBlue},   {ADAPTER_KRV_MX10, IDC_DA, kBlue},
      {ADAPTER_KRV_MX10, IDC_GPIO, kBlue}, {ADAPTER_KRV_AI10, IDC_AD, kBlue},
      {ADAPTER_KRV_AI10, IDC_DA, kGrey},   {ADAPTER_KRV_AI10, IDC_GPIO, kBlue},
      {ADAPTER_KRV_AO10, IDC_AD, kGrey},   {ADAPTER_KRV_AO10, IDC_DA, kBlue},
      {ADAPTER_KRV_AO10, IDC_GPIO, kBlue},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << ", control " << c.id);
    doc.m_model = c.model;
    auto link = Bench<CViewButton>(c.id, L"GPIO", 86, 22);
    const Surface s = link->Draw(ODA_DRAWENTIRE);
    // The arrow on the left, the caption in the link's colour right of it from (25, 2).
    EXPECT_GT(CountInk(s, kFace, c.colour, {25, 2, 86, 22}), 20);
    // The arrow's columns must hold no ink in the link's colour, so the count above comes from the
    // caption alone.
    EXPECT_EQ(CountInk(s, kFace, c.colour, {0, 0, 25, 22}), 0);
    EXPECT_EQ(CountInk(s, kFace, c.colour == kBlue ? kGrey : kBlue, s.bounds()), 0);
    HBITMAP arrow = LoadBitmapResource(IDB_LINK_ARROW);
    // One pixel compared with the resource stands for the arrow being drawn.
    EXPECT_EQ(s.at(12, 11), SurfaceOf(arrow)->at(12, 11));
    DeleteObject(arrow);
  }
}

struct PictureCase {
  const char* name;
  // A factory instead of a button, because each case needs a fresh object to attach to its own
  // window.
  std::function<std::unique_ptr<CImageButton>()> make;
  int id;
  std::function<void(CKRVMX10Doc&)> state;
  UINT picture;  // 0: the face alone
};

template <class Button>
std::unique_ptr<CImageButton> Make() {
  return std::make_unique<Button>();
}

void Idle(CKRVMX10Doc&) {}

TEST_F(ImageButtons, EachControlShowsThePictureOfTheDocumentsState) {
  auto sampling = [](CKRVMX10Doc& d) { d.SetSampling(1); };
  auto outputOn = [](CKRVMX10Doc& d) { d.SetDaOutputOn(1); };
  // Builds a state for port `p`. The inner lambda captures by value, since it runs after these
  // parameters are gone.
  auto port = [](int p, int mode, bool input, bool output) {
    return [=](CKRVMX10Doc& d) {
      d.m_gpioMode[p] = mode;
      // Only this port's bit is set, so a rule reading another port's bit shows the other picture.
      d.SetGpioInputs(static_cast<std::uint8_t>(input ? 1u << p : ~(1u << p) & 0x0F));
      // port(2, 1, true, false) sets the inputs to 0x04 and the outputs to ~0x04 & 0x0F = 0x0B.
      // The port's own two bits are opposite in the input and output cases, so reading the wrong
      // register also shows the wrong picture.
      d.SetGpioOutputs(static_cast<std::uint8_t>(output ? 1u << p : ~(1u << p) & 0x0F));
    };
  };
  // Control ids mean something only together with the class: 1031 is a settings button in one
  // class and the output switch in another. Controls 1011 to 1014 stand for ports 0 to 3. Mode 0
  // shows the input bit, modes 1 and 2 the output bit, and mode 3 no picture.
  const PictureCase cases[] = {
      {"card mx10", Make<CViewButton>, IDC_PICTURE, [](CKRVMX10Doc& d) { d.SetModel(0); },
       IDB_CARD_MX10},
      {"card ai10", Make<CViewButton>, IDC_PICTURE, [](CKRVMX10Doc& d) { d.SetModel(1); },
       IDB_CARD_AI10},
      {"card ao10", Make<CViewButton>, IDC_PICTURE, [](CKRVMX10Doc& d) { d.SetModel(2); },
       IDB_CARD_AO10},
      {"no such model", Make<CViewButton>, IDC_PICTURE, [](CKRVMX10Doc& d) { d.SetModel(3); }, 0},
      {"logo", Make<CViewButton>, IDC_LOGO, Idle, IDB_LOGO},
      {"start idle", Make<CSamplingButton>, 1030, Idle, IDB_START},
      {"stop running", Make<CSamplingButton>, 1030, sampling, IDB_STOP},
      {"settings idle", Make<CSamplingButton>, 1031, Idle, IDB_SETTINGS},
      {"settings running", Make<CSamplingButton>, 1031, sampling, IDB_SETTINGS_GREYED},
      {"single idle", Make<CSamplingButton>, 1038, Idle, IDB_START},
      {"single running", Make<CSamplingButton>, 1038, sampling, IDB_START_GREYED},
      {"output off", Make<CDaButton>, 1031, Idle, IDB_START},
      {"output on", Make<CDaButton>, 1031, outputOn, IDB_STOP},
      {"step down", Make<CDaButton>, 1030, outputOn, IDB_STEP_DOWN},
      {"gpio settings", Make<CGpioButton>, 1010, Idle, IDB_SETTINGS},
      {"port a conversion", Make<CGpioButton>, 1015, Idle, IDB_START},
      {"input low", Make<CGpioButton>, 1012, port(1, 0, false, true), IDB_LAMP_LOW},
      {"input high", Make<CGpioButton>, 1012, port(1, 0, true, false), IDB_LAMP_HIGH},
      {"open drain low", Make<CGpioButton>, 1013, port(2, 1, true, false), IDB_OPEN_DRAIN_LOW},
      {"open drain released", Make<CGpioButton>, 1013, port(2, 1, false, true),
       IDB_OPEN_DRAIN_RELEASED},
      {"push-pull low", Make<CGpioButton>, 1014, port(3, 2, true, false), IDB_PUSH_PULL_LOW},
      {"push-pull high", Make<CGpioButton>, 1014, port(3, 2, false, true), IDB_PUSH_PULL_HIGH},
      {"analogue input", Make<CGpioButton>, 1011, port(0, 3, true, true), 0},
      {"settings page header only", Make<CSamplingSetButton>, 1031, Idle, 0},
      {"gpio settings page header only", Make<CGpioSetButton>, 1010, Idle, 0},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case keeps states from carrying over. Declared before the button and
    // the bench, it is destroyed after them.
    CKRVMX10Doc state;
    c.state(state);
    auto button = c.make();
    button->SetOwner(&state);
    ButtonBench bench(std::move(button), c.id, L"", 40, 56);
    const Surface& s = bench.Draw(ODA_DRAWENTIRE);
    if (c.picture) {
      EXPECT_TRUE(ShowsPicture(s, c.picture));
    } else {
      EXPECT_TRUE(AllOf(s, kFace));
    }
  }
}

// SetOwner is not called here. The card picture needs the document's model, so the face alone
// remains, while the step picture does not depend on the document and still appears.
TEST_F(ImageButtons, WithoutAnOwnerNothingThatDependsOnTheDocumentIsShown) {
  ButtonBench card(std::make_unique<CViewButton>(), IDC_PICTURE, L"", 36, 34);
  EXPECT_TRUE(AllOf(card.Draw(ODA_DRAWENTIRE), kFace));
  ButtonBench step(std::make_unique<CDaButton>(), 1029, L"", 21, 20);
  EXPECT_TRUE(ShowsPicture(step.Draw(ODA_DRAWENTIRE), IDB_STEP_UP));
}

}  // namespace
}  // namespace krv
