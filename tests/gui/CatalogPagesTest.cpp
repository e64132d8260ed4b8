// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of products as they are drawn and laid out: the cards and their menus, the
// family page's items and flow, the sticky expansions header, the download queue's page,
// and the sidebar's remembered family.
#include "gui/CatalogFixture.h"
#include "modules/Network/SignedDocuments.h"
#include "support/ReferenceServer.h"
#include "ui/screens/GUI_Background.h"
#include "ui/screens/GUI_ExpHeader.h"
#include "ui/screens/GUI_FamilyPage.h"
#include "ui/screens/GUI_PluginHeader.h"
#include "ui/screens/GUI_ProductCard.h"
#include "ui/screens/GUI_QueueButton.h"
#include "ui/screens/GUI_QueueHeader.h"
#include "ui/screens/GUI_QueuePage.h"
#include "ui/screens/GUI_Sidebar.h"
#include "ui/toolkit/IconEffects.h"
#include "ui/toolkit/Palette.h"

namespace
{
using namespace Solvi::test;

/** Menu items as text: "-" a separator, "(x)" a disabled item. */
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    // The iterator does not descend into submenus, so the result has one text per top-level entry,
    // in menu order.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // next() must have returned true before getItem() is called, which the loop condition
        // ensures.
        const auto& item = it.getItem();
        // The separator test comes first because a separator carries no text of its own. A
        // disabled "Verify" becomes "Verify (x)", so one string comparison covers wording, order
        // and enabled state.
        texts.add (item.isSeparator ? juce::String ("-") : item.text + (item.isEnabled ? "" : " (x)"));
    }
    return texts;
}

// Builds pages and cards on the fixture's manager, controller and icon loader. What these helpers
// return refers to those members, so it has to be gone before the fixture is; locals of a test
// body are.
class CatalogPagesTest : public CatalogTest
{
protected:
    // Runs after the fixture's constructor, so each test starts with products 100 to 104, 200 and
    // 201, all not installed, whatever an earlier test changed.
    void SetUp() override { loadCatalog(); }

    // The family is passed by its display name, "Zorvan", not by the catalog's key "zorvan". The
    // page reads the products as they are now, so tests change categories before calling this.
    std::unique_ptr<GUI_FamilyPage> page (const juce::String& family, int width = 1000, int height = 800)
    {
        auto area = std::make_unique<GUI_FamilyPage> (manager, controller, metadata, formatter, iconLoader, family);
        // Setting the size runs the layout, and the tests read item positions straight afterwards.
        area->setSize (width, height);
        return area;
    }

    // A new card for one product. Tests that change the product afterwards rely on the card
    // looking at the manager again.
    std::unique_ptr<GUI_ProductCard> card (int id)
    {
        auto c = std::make_unique<GUI_ProductCard> (manager, controller, iconLoader);
        c->setProduct (id, false, true);
        return c;
    }
};

TEST_F (CatalogPagesTest, ACardsMenuOffersWhatItsStateAllows)
{
    const juce::String unsigned_ = "File list not signed (x)";
    struct Case
    {
        int id;
        int installState, jobState;
        bool mainInstalled;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { 101, 2, 0, false, { "Verify (x)", unsigned_, "-", "Download", "Uninstall (x)" } },
        { 101, 3, 0, false, { "Verify", unsigned_, "-", "Uninstall" } },
        { 101, 3, 0, true, { "Verify", unsigned_, "-", "Uninstall [Disabled: required expansion] (x)" } },
        { 101, 4, 0, false, { "Verify", unsigned_, "-", "Download", "Uninstall" } },
        { 101, 4, 2, false, { "Verify (x)", unsigned_, "-", "Uninstall (x)" } },
        // Incompatible may go, but only what is installed or outdated can be uninstalled.
        { 101, 5, 0, false, { "Verify", unsigned_, "-", "Uninstall [Disabled: required expansion] (x)" } },
        { 101, 0, 0, false, { "Verify (x)", unsigned_, "-", "Uninstall (x)" } },
        { 101, 1, 1, false, { "Verify (x)", unsigned_, "-", "Uninstall (x)" } },
        { 100, 3, 0, false, { "Version History", "Verify", "File list signed by key 0123456789abcdef (x)", "-", "Uninstall" } },
    };

    // Product 100's list was last taken signed; the others' came unsigned.
    const auto state = nlohmann::json { { login.getUsername().toStdString(), { { "signer/100", "0123456789abcdef" } } } }.dump();
    Solvi::signedVersionsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (Solvi::signedVersionsFile().replaceWithText (state));

    for (const auto& c : cases)
    {
        auto& product = manager.getProduct (c.id);
        product.installState = c.installState;
        product.jobState = c.jobState;
        if (c.id != 100)
            manager.getProduct (100).installState = c.mainInstalled ? ProductManager::installed : ProductManager::notInstalled;

        EXPECT_EQ (menuTexts (card (c.id)->createContextMenu()).joinIntoString (" | "), c.expected.joinIntoString (" | "))
            << "install state " << c.installState << ", job state " << c.jobState;
    }
}

TEST_F (CatalogPagesTest, ClickingACardStartsOrStopsWhatItsStateOffers)
{
    auto installed = card (101);
    // The state changes after the card was built and no event is sent, so the click has to go by
    // what the manager holds at that moment.
    manager.getProduct (101).installState = ProductManager::installed;
    // triggerClick only posts the click; nothing happens until the messages are pumped. The longer
    // wait here gives an unwanted dialog time to appear.
    installed->triggerClick();
    pumpMessagesFor (100);
    EXPECT_FALSE (dialog().isShown()) << "an installed, idle card does nothing";
    EXPECT_EQ (manager.getQueueSize(), 0);

    auto missing = card (102);
    missing->triggerClick();
    pumpMessagesFor (20);
    // A product in the queue has a position of 0 or more, one outside it a negative position.
    EXPECT_GE (manager.getQueuePosition (102), 0) << "a click installs what is not installed";

    auto busy = card (103);
    // Only the field is set, no transfer runs. That is enough for the card to choose the stop
    // question.
    manager.getProduct (103).jobState = ProductManager::downloading;
    busy->triggerClick();
    EXPECT_EQ (shownDialog(), "Cancel") << "a click on a downloading card asks to stop it";
}

TEST_F (CatalogPagesTest, ACardSaysWhyItsLastAttemptFailed)
{
    auto c = card (101);
    EXPECT_EQ (c->getTooltip(), "");

    // The failure is recorded first and announced second, so a card that refreshes on the event
    // finds the reason already there.
    manager.reportFailure (101, "Zorvan Pack 1", "download failed: the server refused a file");
    manager.getEvents().productStateChanged (101);
    // The card hears of the event through the message loop, so its tooltip changes some time after
    // the call.
    EXPECT_TRUE (pumpMessagesUntil ([&c] { return c->getTooltip().isNotEmpty(); }, 5000));
    EXPECT_EQ (c->getTooltip(), "The last attempt failed: download failed: the server refused a file");
    EXPECT_EQ (card (102)->getTooltip(), "") << "only its own";
}

// The fade depends on where the card stands in the visible part of a viewport, so the test builds
// a real viewport and moves the card inside it.
TEST_F (CatalogPagesTest, ACardFadesOutUnderThePinnedHeader)
{
    juce::Viewport viewport;
    juce::Component content;
    // With false the viewport does not take ownership; the content lives on the stack and must not
    // be deleted by it.
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 400, 600);
    content.setSize (400, 2000);
    manager.getProduct (101).installState = ProductManager::notInstalled;
    auto c = card (101);
    content.addAndMakeVisible (*c);

    // Paints the card afresh on each call, so the value belongs to the card's current position.
    // The row counts from the card's own top, not from the viewport's.
    const auto alphaAt = [&c] (int y)
    {
        const auto image = c->createComponentSnapshot (c->getLocalBounds(), false);
        return image.getPixelAt (3, y).getAlpha(); // the card's background square, left edge
    };

    c->setTopLeftPosition (0, 300);
    EXPECT_GT (alphaAt (10), 0) << "below the header: drawn normally";
    // The reference for the rows below. Here row 30 lies at 330, far under the fade, which ends at
    // 115 + 20 = 135.
    const auto normal = alphaAt (30);

    // Its top 15 px above the fade's start (115): those rows are gone, the next 20 rise.
    c->setTopLeftPosition (0, 100);
    EXPECT_EQ (alphaAt (10), 0);
    // Row 25 is at 100 + 25 = 125, halfway through the fade from 115 to 135, so it is neither gone
    // nor full. Row 10 at 110 is above the fade, row 60 at 160 is past it.
    EXPECT_GT (alphaAt (25), 0);
    EXPECT_LT (alphaAt (25), normal);
    EXPECT_EQ (alphaAt (60), normal);

    // The card's lower edge now touches 115, so no row of it reaches the fade. The loop below
    // samples the middle column over the full height.
    c->setTopLeftPosition (0, 115 - GUI_ProductCard::iconHeight);
    const auto hidden = c->createComponentSnapshot (c->getLocalBounds(), false);
    bool anything = false;
    for (int y = 0; y < hidden.getHeight(); ++y)
        anything = anything || hidden.getPixelAt (hidden.getWidth() / 2, y).getAlpha() > 0;
    EXPECT_FALSE (anything) << "scrolled fully under the header: nothing";
}

TEST_F (CatalogPagesTest, ACardAtRestCopiesItsCoverAsTheImagesWouldDrawIt)
{
    // A cover of colours and edges, so that a shift or a blur of a pixel shows.
    juce::Image icon (juce::Image::ARGB, 216, 216, true);
    {
        juce::Graphics g (icon);
        g.setColour (juce::Colour (0xffe0603a));
        g.fillEllipse (20.0f, 20.0f, 176.0f, 176.0f);
        g.setColour (juce::Colour (0xff3ad0e0));
        g.fillRect (60, 90, 97, 23);
    }

    // Against the same card drawn from the whole images, as every card was before it
    // copied its cover (as it still is at a scale of a fraction): a progress a hair above 0 takes that way and draws the same, and
    // the two differ by rounding alone (compared premultiplied, as they are stored).
    auto& product = manager.getProduct (101);
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        GUI_IconLoader::apply (product, GUI_IconLoader::makeImages (icon, 60, 0.0, scale));
        product.progress = 0.0;
        const juce::Rectangle<int> area { GUI_ProductCard::iconWidth, GUI_ProductCard::iconHeight };
        const auto copied = card (101)->createComponentSnapshot (area, true, scale);
        EXPECT_EQ (product.restingCover.image.isValid(), scale != 1.5f) << "a whole scale copies, a fraction draws";

        product.images = Solvi::deriveIconImages (icon, 60);
        product.progress = 1.0e-6;
        const auto drawn = card (101)->createComponentSnapshot (area, true, scale);

        ASSERT_EQ (copied.getBounds(), drawn.getBounds());
        int worst = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                const auto a = copied.getPixelAt (x, y).getPixelARGB(), b = drawn.getPixelAt (x, y).getPixelARGB();
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            }
        EXPECT_LE (worst, 2) << "scale " << scale;
    }
}

/** The largest difference of a channel between two pictures of one size. */
int worstChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}

/** A page in a window as the main component holds it: the plain colour, the lit box of
    the backdrop over the page's left part (x below 548, y below 520 in the page), and
    the page. Zorvan's four cards stand in a row at x 56, 228, 400 and 572, y 403. */
struct PageInWindow final : juce::Component
{
    explicit PageInWindow (std::unique_ptr<GUI_FamilyPage> shown) : page (std::move (shown))
    {
        setSize (1200, 900);
        addAndMakeVisible (background);
        page->setTopLeftPosition (168, 28);
        addAndMakeVisible (*page);
    }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::content); }

    GUI_ProductCard& cardAt (int k)
    {
        return *dynamic_cast<GUI_ProductCard*> (page->getGrid().getItemComponent (2 + k)->getCustomComponent());
    }

    GUI_Background background;
    std::unique_ptr<GUI_FamilyPage> page;
};

TEST_F (CatalogPagesTest, ACardOnThePlainColourCopiesWhatItsTranslucentPictureWouldShowThere)
{
    // A cover of colours and soft edges, where a blend rounded otherwise shows.
    juce::Image icon (juce::Image::ARGB, 216, 216, true);
    {
        juce::Graphics g (icon);
        g.setColour (juce::Colour (0xffe0603a));
        g.fillEllipse (20.0f, 20.0f, 176.0f, 176.0f);
    }

    // At rest with a cover and a pill, installed without one, each at whole scales (the
    // tinted square and the cover copied) and a fraction (drawn on the plain colour).
    for (const auto installed : { false, true })
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            for (const auto id : { 101, 102, 103, 104 })
            {
                auto& product = manager.getProduct (id);
                product.installState = installed ? ProductManager::installed : ProductManager::notInstalled;
                product.progress = installed ? 1.0 : 0.0;
                GUI_IconLoader::apply (product, GUI_IconLoader::makeImages (icon, 60, product.progress, scale));
            }
            PageInWindow window (page ("Zorvan"));
            window.createComponentSnapshot (window.getLocalBounds(), true, scale);
            auto& plain = window.cardAt (3);
            const auto& opaque = plain.getPicture().opaque;
            ASSERT_TRUE (opaque.isValid()) << "scale " << scale;
            EXPECT_FALSE (plain.getPicture().translucent.isValid()) << "no scroll takes it over the lit box";

            // The same card alone, over nothing, drawn translucent, then laid on the plain colour,
            // as a frame showed it before: each layer blended onto the plain colour rounds
            // apart from one blended onto nothing and laid there, by a level at most, twice.
            auto alone = card (plain.getProductId());
            alone->setSize (GUI_ProductCard::iconWidth, GUI_ProductCard::iconHeight);
            alone->preparePicture (scale);
            const auto& translucent = alone->getPicture().translucent;
            ASSERT_TRUE (translucent.isValid());
            ASSERT_EQ (translucent.getBounds(), opaque.getBounds());
            EXPECT_LE (worstChannelDifference (opaque, GUI_ProductCard::onPlainBackdrop (translucent)), 2)
                << "scale " << scale << (installed ? ", installed" : ", with the pill");
        }
}

TEST_F (CatalogPagesTest, ACardOverTheLitBackdropStaysTranslucentAndOnlyAWholeCardOnThePlainColourCoversItsPlace)
{
    PageInWindow window (page ("Zorvan", 1000, 300));
    auto& viewport = window.page->getGrid().getViewport();
    viewport.setViewPosition (0, 200);
    const auto frame = [&window] { window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f); };
    frame();

    // The first three cards lie over the lit box: translucent, and one of them (by its
    // column, which a scroll may take out of the box) keeps an opaque one for later.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE (window.cardAt (k).getPicture().translucent.isValid()) << "card " << k;
        EXPECT_FALSE (window.cardAt (k).getPicture().opaque.isValid()) << "card " << k;
    }
    EXPECT_TRUE (window.cardAt (3).getPicture().opaque.isValid());

    // 204 px down the view, below the fade (115 + 20): only the plain one covers its place.
    viewport.setViewPosition (0, 199);
    EXPECT_FALSE (window.cardAt (0).isOpaque());
    EXPECT_TRUE (window.cardAt (3).isOpaque());

    // Scrolled under the fade, it shows what lies behind again.
    viewport.setViewPosition (0, 290);
    EXPECT_FALSE (window.cardAt (3).isOpaque());

    // Left of the box's edge below it the plain colour lies: a card of the lit column
    // there makes its opaque picture from the translucent one, without drawing anew.
    window.background.setBounds (168, 0, 548, 200);
    viewport.setViewPosition (0, 200);
    frame();
    EXPECT_TRUE (window.cardAt (0).getPicture().opaque.isValid());
    EXPECT_TRUE (window.cardAt (0).getPicture().translucent.isValid()) << "kept: a scroll takes it back over the box";
}

TEST_F (CatalogPagesTest, AFamilyPageShowsItsHeadersAndCardsInRows)
{
    auto zorvan = page ("Zorvan");
    ASSERT_EQ (zorvan->getNumItems(), 6) << "plug-in header, expansions header, four cards";
    EXPECT_EQ (zorvan->getShownPlugins(), std::vector<int> { 100 });

    // Where the window tests click: the headers and the first row of cards, exactly.
    auto& grid = zorvan->getGrid();
    const auto bounds = [] (Solvi::GridView& g, int i) { return g.getItemComponent (i)->getBounds(); };
    const auto at = [&] (int i) { return bounds (grid, i).getPosition(); };
    EXPECT_EQ (at (0), juce::Point<int> (56, 0));
    EXPECT_EQ (at (1), juce::Point<int> (56, 232 + 35)) << "a header's row ends 35 px above the next";
    EXPECT_EQ (at (2), juce::Point<int> (56, 267 + 101 + 35));
    EXPECT_EQ (at (3), juce::Point<int> (56 + 137 + 35, 403));
    EXPECT_EQ (grid.getItemComponent (0)->getWidth(), 1000 - 12 - 84) << "headers end 28 px before the scroll bar";

    // A narrow page: the cards of a row keep their order without touching; the next card
    // starts a row of its own below them, at the left where the first did.
    auto narrow = page ("Zorvan", 56 + 3 * 172 + 40);
    auto& narrowGrid = narrow->getGrid();
    const auto fitsThePage = [&] (int i) { return bounds (narrowGrid, i).getRight() <= narrowGrid.getWidth(); };
    int firstOfNextRow = 3;
    while (firstOfNextRow < narrow->getNumItems() && bounds (narrowGrid, firstOfNextRow).getY() == bounds (narrowGrid, 2).getY())
        ++firstOfNextRow;
    ASSERT_LT (firstOfNextRow, narrow->getNumItems()) << "the cards wrap";
    for (int i = 2; i < firstOfNextRow; ++i)
    {
        EXPECT_TRUE (fitsThePage (i)) << "card " << i;
        if (i > 2)
        {
            EXPECT_GT (bounds (narrowGrid, i).getX(), bounds (narrowGrid, i - 1).getRight()) << "card " << i;
        }
    }
    EXPECT_EQ (bounds (narrowGrid, firstOfNextRow).getX(), bounds (narrowGrid, 2).getX());
    EXPECT_GT (bounds (narrowGrid, firstOfNextRow).getY(), bounds (narrowGrid, 2).getBottom());

    // The list: one row per card below the other, as wide as the headers.
    zorvan->setIconView (false);
    for (int i = 2; i < zorvan->getNumItems(); ++i)
    {
        EXPECT_EQ (bounds (grid, i).getWidth(), bounds (grid, 0).getWidth()) << "row " << i;
        EXPECT_EQ (bounds (grid, i).getX(), bounds (grid, 0).getX()) << "row " << i;
        if (i > 2)
        {
            EXPECT_GT (bounds (grid, i).getY(), bounds (grid, i - 1).getBottom()) << "row " << i;
        }
    }

    // However few cards there are, the expansions header can scroll to the top, by the
    // wheel: the scroll bar shows only when the items do not fit.
    auto& viewport = grid.getViewport();
    EXPECT_EQ (viewport.getViewedComponent()->getHeight(), grid.getHeight() + 267);
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (source, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &viewport, &viewport, now,
                                  { 10.0f, 10.0f }, now, 0, false);
    viewport.mouseWheelMove (event, { 0.0f, -1.0f, false, false, false });
    EXPECT_GT (viewport.getViewPositionY(), 0);
    viewport.setViewPosition (0, 0);

    // ...and once scrolled past it stays there.
    zorvan->setIconView (true);
    zorvan->setSize (1000, 300);
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible()) << "the cards no longer fit";
    grid.getViewport().setViewPosition (0, 290);
    EXPECT_EQ (grid.getViewport().getViewPositionY(), 290);
    EXPECT_EQ (grid.getItemComponent (1)->getY(), 290) << "pinned at the visible top";
    grid.getViewport().setViewPosition (0, 100);
    EXPECT_EQ (grid.getItemComponent (1)->getY(), 267) << "back in its row";
}

TEST_F (CatalogPagesTest, CardsAboutToBeSeenAreDrawnBetweenFramesAndFarOnesLetGo)
{
    // One card per row: at y = 403, 615, 827 and 1039; the view is 300 px tall.
    auto zorvan = page ("Zorvan", 56 + GUI_ProductCard::iconWidth + 40, 300);
    auto& grid = zorvan->getGrid();
    // Cards start at item 2, after the two headers. The cast gives null for anything that is not a
    // card, which the loop below rules out before scaleOf is used.
    const auto cardAt = [&grid] (int k) { return dynamic_cast<GUI_ProductCard*> (grid.getItemComponent (2 + k)->getCustomComponent()); };
    // A scale of 0 means the card holds no picture; 1 means it was drawn for a normal display.
    const auto scaleOf = [&cardAt] (int k) { return cardAt (k)->getPictureScale(); };
    for (int k = 0; k < 4; ++k)
        ASSERT_NE (cardAt (k), nullptr);

    // A frame shows the first card; half a view below it lies the second.
    grid.getViewport().setViewPosition (0, 290);
    // The snapshot stands in for a painted frame. The view covers 290 to 590, so card 0 at 403 is
    // painted. Card 1 at 615 is within the 150 px below the view, and card 2 at 827 is not.
    zorvan->createComponentSnapshot (zorvan->getLocalBounds());
    EXPECT_EQ (scaleOf (0), 1.0f);
    // Card 1 is drawn from the message loop, not during the paint, so it needs pumping.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return scaleOf (1) > 0.0f; }, 5000)) << "drawn before it is seen";
    EXPECT_EQ (scaleOf (1), 1.0f);
    EXPECT_EQ (scaleOf (2), 0.0f) << "further away than half a view: left for later";

    // Two views away from the top, a card lets go of its picture; nearer ones keep theirs.
    cardAt (3)->preparePicture (1.0f);
    grid.getViewport().setViewPosition (0, 0);
    // From the top the view ends at 300. Card 3 at 1039 lies 739 px below that, more than two
    // views of 300 px; card 1 at 615 is only 315 px below and keeps its picture.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return scaleOf (3) == 0.0f; }, 5000));
    EXPECT_EQ (scaleOf (0), 1.0f);
    EXPECT_EQ (scaleOf (1), 1.0f);

    // A search moves the second card's product to the first card, and its picture with it.
    const auto secondProduct = cardAt (1)->getProductId();
    // The product is looked up, not assumed, so the test does not depend on the sort order.
    // Product 102 gives the search "Pack 2", which fits one name only. Calling the callback
    // directly applies the search at once, without waiting for the text editor.
    zorvan->getExpHeader()->getSearchBox().onTextChange ("Pack " + juce::String (secondProduct - 100));
    ASSERT_EQ (zorvan->getShownExpansions(), std::vector<int> { secondProduct });
    EXPECT_EQ (cardAt (0)->getProductId(), secondProduct);
    // Nothing was pumped since the search, so a picture at full scale can only have come along
    // with the product.
    EXPECT_EQ (scaleOf (0), 1.0f) << "taken over, not drawn again";
}

TEST_F (CatalogPagesTest, ItemCountsFollowWhatTheFamilyHas)
{
    EXPECT_EQ (page ("Nobody")->getNumItems(), 0) << "no plug-in, no expansion: an empty grid";

    // Moving the product to another category takes it out of the expansions without removing it
    // from the manager.
    manager.getProduct (201).category = "sample";
    EXPECT_EQ (page ("Tramor")->getNumItems(), 1) << "a plug-in without expansions: its header alone";

    manager.getProduct (100).category = "sample";
    auto onlyExpansions = page ("Zorvan");
    EXPECT_EQ (onlyExpansions->getNumItems(), 5) << "without a plug-in the expansions header comes first";
    EXPECT_NE (dynamic_cast<GUI_ExpHeader*> (onlyExpansions->getGrid().getItemComponent (0)->getCustomComponent()), nullptr);

    // The category is put back before the next page is built, as the search below needs the
    // plug-in header to be counted again.
    manager.getProduct (100).category = "main";
    auto zorvan = page ("Zorvan");
    auto* header = zorvan->getExpHeader();
    ASSERT_NE (header, nullptr);
    header->getSearchBox().getEditor().setText ("pack 3", true);
    pumpMessagesFor (20); // the editor tells its listeners after the current event
    EXPECT_EQ (zorvan->getShownExpansions(), std::vector<int> { 103 }) << "the search is a case-blind part of the name";
    header->getSearchBox().getEditor().setText ("no such pack", true);
    pumpMessagesFor (20);
    // The plug-in header and the expansions header remain. If the latter vanished too, the search
    // box would go with it and the search could not be cleared.
    EXPECT_EQ (zorvan->getNumItems(), 2) << "nothing found: the expansions header stays";
    EXPECT_EQ (header->getProductIds(), std::vector<int>()) << "the bulk actions act on nothing";
}

TEST_F (CatalogPagesTest, TheFilterMenuAndTheBulkMenu)
{
    auto zorvan = page ("Zorvan");
    auto* header = zorvan->getExpHeader();
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (menuTexts (header->createFilterMenu()),
               (juce::StringArray { "Owned", "Installed", "-", "New", "Free", "Not installed", "Outdated", "-", "Alphabetical",
                                    "Purchase Date", "Release Date" }));

    manager.getProduct (102).installState = ProductManager::installed;
    manager.getProduct (104).installState = ProductManager::outdated;
    // Filter entries have the menu id 100 plus their mode. "Owned" is mode 0 and "Installed" mode
    // 1, so this equals choosing "Installed".
    header->applyFilterMenuResult (100 + 1);
    EXPECT_EQ (zorvan->getFilterMode(), 1);
    EXPECT_EQ (zorvan->getShownExpansions(), (std::vector<int> { 102, 104 })) << "\"Installed\": installed or outdated";

    bool ticked = false;
    // Ticks are set when a menu is created, so a new one is needed after the change. It is kept in
    // a variable because the iterator reads from it while it runs.
    const auto filterMenu = header->createFilterMenu();
    for (juce::PopupMenu::MenuItemIterator it (filterMenu); it.next();)
        ticked = ticked || (it.getItem().text == "Installed" && it.getItem().isTicked);
    EXPECT_TRUE (ticked);

    EXPECT_EQ (menuTexts (header->createBulkMenu()), (juce::StringArray { "Install All", "Update All", "-", "Verify All", "Uninstall All" }));

    // "Update All" over the shown two: only the outdated one can be fetched.
    const auto bulkMenu = header->createBulkMenu();
    for (juce::PopupMenu::MenuItemIterator it (bulkMenu); it.next();)
        if (it.getItem().text == "Update All")
            it.getItem().action();
    // Product 102 is shown but already up to date, so 104 alone is queued.
    EXPECT_EQ (manager.getQueueSize(), 1);
    EXPECT_GE (manager.getQueuePosition (104), 0);
}

TEST_F (CatalogPagesTest, TheQueuePageListsQueuedAndBusyProductsOrSaysItIsEmpty)
{
    auto queue = std::make_unique<GUI_QueuePage> (manager, controller, formatter, iconLoader);
    queue->setSize (1000, 800);
    // An empty queue still has one item, which carries the notice.
    EXPECT_EQ (queue->getNumItems(), 1);
    EXPECT_TRUE (queue->showsEmptyQueue());
    EXPECT_EQ (juce::String (GUI_QueuePage::emptyQueueText), "The download queue is currently empty.");

    // Queued through the manager, not the controller, so no question about the expansions gets in
    // the way.
    manager.download (103, false);
    manager.download (200, false);
    // This product is busy without being queued. The field is written directly and nothing
    // announces it, hence the refresh by hand.
    manager.getProduct (101).jobState = ProductManager::verifying;
    queue->refresh();
    EXPECT_EQ (queue->getShownPlugins(), std::vector<int> { 200 }) << "every family's queued products";
    EXPECT_EQ (queue->getShownExpansions(), (std::vector<int> { 101, 103 }));
    // Three products and one further item; the first item's component is the one named "queue".
    EXPECT_EQ (queue->getNumItems(), 4);
    EXPECT_FALSE (queue->showsEmptyQueue());
    EXPECT_EQ (queue->getGrid().getItemComponent (0)->getCustomComponent()->getName(), "queue");
}

TEST_F (CatalogPagesTest, TheQueueHeaderSaysWhyHeldDownloadsWait)
{
    GUI_QueueHeader header (manager, formatter, controller);
    const juce::String window (juce::CharPointer_UTF8 ("01:00\xe2\x80\x93" "07:00"));
    manager.setOutsideDownloadWindow (true, window);
    EXPECT_TRUE (header.getWaitingReason().isEmpty()) << "nothing waits yet";

    manager.download (103, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return header.getWaitingReason() == "Waiting for the download window (" + window + ")"; }, 2000))
        << header.getWaitingReason();

    manager.setOutsideDownloadWindow (false, window);
    EXPECT_GE (manager.getQueuePosition (103), 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return header.getWaitingReason().isEmpty(); }, 2000)) << header.getWaitingReason();
}

TEST_F (CatalogPagesTest, WhatTheWindowHoldsIsListedCountedPausedMovedAndCancelledAsWhatIsQueued)
{
    manager.setOutsideDownloadWindow (true, juce::String (juce::CharPointer_UTF8 ("01:00\xe2\x80\x93" "07:00")));
    GUI_QueuePage queue (manager, controller, formatter, iconLoader);
    queue.setSize (1000, 800);
    GUI_QueueButton queueButton (formatter);
    const auto shown = [&] (std::vector<int> plugins, std::vector<int> expansions)
    {
        return pumpMessagesUntil ([&] { return queue.getShownPlugins() == plugins && queue.getShownExpansions() == expansions; }, 2000);
    };

    for (const auto id : { 103, 102, 200 })
        manager.download (id, false);
    ASSERT_EQ (manager.getQueueSize(), 0) << "nothing runs outside the window";
    ASSERT_TRUE (shown ({ 200 }, { 103, 102 })) << "the held products, in the stored queue's order";
    EXPECT_FALSE (queue.showsEmptyQueue());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return queueButton.getBadgeText() == "3"; }, 2000)) << queueButton.getBadgeText();

    auto* header = dynamic_cast<GUI_QueueHeader*> (queue.getGrid().getItemComponent (0)->getCustomComponent());
    ASSERT_NE (header, nullptr);
    EXPECT_TRUE (header->getStartNowButton().isVisible());
    EXPECT_EQ (header->getStartNowButton().getButtonText(), "Start now");
    EXPECT_GE (header->getStartNowButton().getX(), 132 + 100) << "beside the reason, not over it";

    // A held card waits as a queued one does: it moves and pauses, and a click takes it off.
    auto held = card (102);
    EXPECT_EQ (menuTexts (held->createContextMenu()),
               (juce::StringArray { "Verify (x)", "File list not signed (x)", "-", "Pause", "Move to Front of the Queue", "Move to Back of the Queue",
                                    "Uninstall (x)" }));
    held->createComponentSnapshot (held->getLocalBounds()); // a card names its action as it is drawn
    EXPECT_TRUE (held->getTitle().endsWith ("unqueue")) << held->getTitle();
    held->handleMenuResult (GUI_ProductCard::moveToFrontItem);
    ASSERT_TRUE (shown ({ 200 }, { 102, 103 })) << "moved to the front";
    held->handleMenuResult (GUI_ProductCard::pauseItem);
    EXPECT_TRUE (manager.isPaused (102));
    ASSERT_TRUE (shown ({ 200 }, { 103, 102 })) << "paused, behind what is held";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return queueButton.getBadgeText() == "2"; }, 2000)) << queueButton.getBadgeText();

    auto other = card (103);
    other->triggerClick();
    ASSERT_TRUE (shown ({ 200 }, { 102 })) << "a click took it off the queue";
    EXPECT_EQ (manager.getStoredQueue().find (103), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return queueButton.getBadgeText() == "1"; }, 2000)) << queueButton.getBadgeText();

    // The paused one alone: nothing is held, so nothing offers to start.
    manager.cancelDownload (200, false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! header->getStartNowButton().isVisible() && queueButton.getBadgeText() == "0"; }, 2000));
    EXPECT_FALSE (queue.showsEmptyQueue()) << "the paused one still shows";
}

TEST_F (CatalogPagesTest, ARememberedFamilyThatIsGoneSelectsTheFirst)
{
    settings.set ("/ui/selectedFamily", "Gone");
    std::vector<int> selected;
    GUI_Sidebar sidebar (settings, manager, formatter, [&selected] (int index) { selected.push_back (index); });
    sidebar.setSize (168, 900);

    // The products arrive again: the sidebar rebuilds its buttons.
    manager.reset();
    loadCatalog();
    ASSERT_TRUE (pumpMessagesUntil ([&sidebar] { return sidebar.getNumFamilyButtons() == 2; }, 2000));
    pumpMessagesFor (20);
    EXPECT_EQ (selected.back(), 0);
    EXPECT_TRUE (sidebar.getFamilyButton (0)->getToggleState());
    EXPECT_EQ (settings.get ("/ui/selectedFamily", juce::String()), "Tramor");

    sidebar.getQueueButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_EQ (selected.back(), -1);
    EXPECT_TRUE (sidebar.getQueueButton().getToggleState());
    EXPECT_FALSE (sidebar.getFamilyButton (0)->getToggleState());
    EXPECT_EQ (sidebar.getQueueButton().getBounds(), juce::Rectangle<int> (11, 900 - 129, 146, 67));

    // Ctrl+1 to Ctrl+9 count the entries from the top: the families, the queue, the settings.
    const std::pair<int, int> entries[] = { { 1, 1 }, { 2, -1 }, { 3, -2 }, { 0, 0 } };
    for (const auto& [position, page] : entries)
    {
        ASSERT_TRUE (sidebar.chooseEntry (position));
        EXPECT_TRUE (pumpMessagesUntil ([&, page = page] { return selected.back() == page; }, 2000)) << "entry " << position;
    }
    EXPECT_FALSE (sidebar.chooseEntry (4)) << "there are only four";
    EXPECT_FALSE (sidebar.chooseEntry (-1));
}

TEST_F (CatalogPagesTest, ThePluginHeaderOffersWhatThePluginsStateAllows)
{
    GUI_PluginHeader header (manager, controller, metadata);
    header.setSize (900, GUI_PluginHeader::height);
    header.setPlugins ({ 100 });

    const struct
    {
        int state;
        const char* button;
        bool enabled;
        juce::StringArray menu;
    } cases[] = {
        { 2, "Install", true, { "Install", "Uninstall (x)", "Verify", "Version History", "File list not signed (x)" } },
        { 3, "Latest Version", true, { "Install (x)", "Uninstall", "Verify", "Version History", "File list not signed (x)" } },
        { 4, "Update", true, { "Install", "Uninstall", "Verify", "Version History", "File list not signed (x)" } },
        { 1, "Install", false, { "Install (x)", "Uninstall (x)", "Verify", "Version History", "File list not signed (x)" } },
    };
    for (const auto& c : cases)
    {
        manager.getProduct (100).installState = c.state;
        manager.getEvents().productStateChanged (100);
        EXPECT_EQ (header.getActionButton().getButtonText(), c.button) << c.state;
        EXPECT_EQ (header.getActionButton().isEnabled(), c.enabled) << c.state;
        EXPECT_EQ (menuTexts (header.createMenu()).joinIntoString (" | "), c.menu.joinIntoString (" | ")) << c.state;
    }

    EXPECT_EQ (header.getActionButton().getBounds(), juce::Rectangle<int> (900 - 183, 134, 153, 38));
    EXPECT_EQ (header.getMenuButton().getBounds(), juce::Rectangle<int> (900 - 231, 134, 38, 38));
}
// Against the reference server, with a family page and nothing else: no queue page and no
// card stands in for the plug-in, whose header must ask for its file list by itself.
TEST (PluginHeaderTest, AFamilyPageAloneBringsItsPluginToItsRealState)
{
    Sandbox sandbox;
    ReferenceServer server;
    ASSERT_TRUE (server.ok());
    server.setEnvironment();

    sandbox.prepareCheckedLibraries();

    Solvi::ServerLogin login (Solvi::Paths::appDataFolder(), "depot", server.contentUrl());
    bool signedIn = false;
    login.loginWithCredentials (server.email(), server.password(), {}, [&signedIn] (auto&) { signedIn = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&signedIn] { return signedIn; }, 20000));

    Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
    ProductManager manager (login, settings);
    manager.setShowNotifications (false);
    manager.refreshProducts();
    ASSERT_TRUE (pumpMessagesUntil ([&manager] { return manager.hasProduct (1000); }, 20000));
    ASSERT_EQ ((int) manager.getProduct (1000).installState, ProductManager::unknown);

    Metadata metadata (manager, login);
    ProgressFormatter formatter (manager);
    GUI_IconLoader iconLoader (manager, metadata);
    DialogOwner owner (settings);
    Controller controller (owner, manager);
    GUI_FamilyPage page (manager, controller, metadata, formatter, iconLoader, "Zorvan");
    page.setSize (1000, 800);

    auto* header = page.getPluginHeader();
    ASSERT_NE (header, nullptr);
    ASSERT_EQ (header->getShownId(), 1000);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        return manager.getProduct (1000).installState == ProductManager::notInstalled
                                            && header->getActionButton().isEnabled();
                                    },
                                    20000))
        << "state " << manager.getProduct (1000).installState;

    manager.stopAll();
    pumpMessagesFor (20);
}
} // namespace
