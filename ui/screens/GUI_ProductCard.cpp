// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ProductCard.h"

#include "ui/screens/Controller.h"
#include "diagnostics/Logging.h"
#include "products/ProductFilters.h"
#include "ui/toolkit/InterfaceScale.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/GUI_Background.h"
#include "ui/screens/ProductStateStyle.h"

#include <limits>
#include <map>
#include <utility>

namespace
{
bool isBusyJob (int jobState)
{
    return jobState == ProductManager::downloading || jobState == ProductManager::verifying
        || jobState == ProductManager::deleting;
}

/** Whether the card shows its progress ring: while work runs, while it is paused, and
    while the download window or a metered link holds it with a part of it fetched. */
bool showsRing (const product::Instance& product, bool held)
{
    return isBusyJob (product.jobState) || (product.paused && product.jobState == ProductManager::idle)
        || (held && product.fileFraction.get() > 0.0);
}
} // namespace

GUI_ProductCard::KeyboardMenuButton::KeyboardMenuButton()
    : Solvi::PathButton ("menu", "ellipsis-v.svg")
{
    setMargin (0.1f);
    setSquare (true);
    // Shown, it covers the name under it like a button of its own.
    setColour (backgroundOffColourId, Palette::header);
    setColour (iconOffColourId, Palette::text);
    setAlpha (0.0f);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
}

GUI_ProductCard::GUI_ProductCard (ProductManager& manager, Controller& c, GUI_IconLoader& loader)
    : juce::Button ({}), productManager (manager), controller (c), iconLoader (loader)
{
    menuButton.onClick = [this] { showContextMenu (juce::PopupMenu::Options().withTargetComponent (&menuButton)); };
    addAndMakeVisible (menuButton);

    productManager.addListener (this);
    iconLoader.addListener (this);
}

GUI_ProductCard::~GUI_ProductCard()
{
    // Both can outlive the card and would otherwise call a destroyed object.
    iconLoader.removeListener (this);
    productManager.removeListener (this);
}

void GUI_ProductCard::setProduct (int id, bool selected, bool iconView)
{
    juce::ignoreUnused (selected);

    if (id != productId)
    {
        productId = id;
        auto& product = productManager.getProduct (id);

        if (! product.iconRequested && ! product.iconLoaded)
            iconLoader.loadIconAsync (id);

        menuButton.setTitle (product.name + " actions");
        busy.current = busy.target = showsRing (product, productManager.isHeld (id)) ? 1.0f : 0.0f;
        showFailureReason();
        lookChanged();
    }

    if (iconView)
        setSize (iconWidth, iconHeight);
    else
        setSize (0, listHeight);
}

//==============================================================================
juce::PopupMenu GUI_ProductCard::createContextMenu()
{
    const auto& product = productManager.getProduct (productId);
    const auto& state = ProductStateStyle::forInstallState (product.installState);
    const auto idle = product.jobState == ProductManager::idle;

    juce::PopupMenu menu;
    if (product.category == "main")
        menu.addItem (versionHistoryItem, "Version History");

    menu.addItem (verifyItem, "Verify", state.mayVerify && idle);
    menu.addItem (fileListOriginItem, ProductStateStyle::fileListOrigin (productManager.getFileListSigner (productId)), false);
    menu.addSeparator();

    const auto held = productManager.isHeld (productId);
    if (state.mayDownload && idle && ! product.paused && ! held)
        menu.addItem (downloadItem, "Download");

    // Pausing keeps the download's files and its place; it asks nothing.
    const auto kept = productManager.getStoredQueue().find (productId) != nullptr;
    const auto inQueue = product.jobState == ProductManager::queued || product.jobState == ProductManager::downloading || held;
    if (product.paused && idle)
        menu.addItem (resumeItem, "Resume");
    else if (inQueue && kept)
        menu.addItem (pauseItem, "Pause");

    if (mayMoveInQueue())
    {
        menu.addItem (moveToFrontItem, "Move to Front of the Queue");
        menu.addItem (moveToBackItem, "Move to Back of the Queue");
    }

    if (! state.mayUninstall || ! idle)
        menu.addItem (uninstallItem, "Uninstall", false);
    else if (productManager.canUninstall (productId))
        menu.addItem (uninstallItem, "Uninstall");
    else
        menu.addItem (uninstallItem, "Uninstall [Disabled: required expansion]", false);

    return menu;
}

bool GUI_ProductCard::mayMoveInQueue() const
{
    const auto& product = productManager.getProduct (productId);
    const auto waits = product.jobState == ProductManager::queued || (product.paused && product.jobState == ProductManager::idle)
                    || productManager.isHeld (productId);
    return waits && productManager.getStoredQueue().find (productId) != nullptr;
}

void GUI_ProductCard::handleMenuResult (int result)
{
    switch (result)
    {
        case uninstallItem:      controller.deleteProduct (productId); break;
        case verifyItem:         controller.deepVerify (productId); break;
        case downloadItem:       controller.download (productId); break;
        case versionHistoryItem: controller.versionHistory (productId); break;
        case pauseItem:          productManager.pause (productId); break;
        case resumeItem:         productManager.resume ({ productId }); break;
        case moveToFrontItem:    productManager.moveInQueue (productId, 0); break;
        case moveToBackItem:     productManager.moveInQueue (productId, std::numeric_limits<int>::max()); break;
        default:                 break;
    }
}

void GUI_ProductCard::showContextMenu (juce::PopupMenu::Options options)
{
    // The answer comes after this method has returned, when the card may be gone, hence the weak
    // reference.
    createContextMenu().showMenuAsync (options.withMinimumWidth (getWidth()),
                                       [weak = juce::WeakReference<GUI_ProductCard> (this)] (int result)
                                       {
                                           if (auto* self = weak.get())
                                               self->handleMenuResult (result);
                                       });
}

void GUI_ProductCard::showContextMenuFromKeyboard()
{
    showContextMenu (juce::PopupMenu::Options().withTargetComponent (this));
}

void GUI_ProductCard::clicked (const juce::ModifierKeys& modifiers)
{
    if (modifiers.isPopupMenu())
    {
        const auto mouse = juce::Desktop::getMousePosition();
        showContextMenu (juce::PopupMenu::Options().withTargetScreenArea (
            { getScreenX() + 4, mouse.y - 10, getWidth(), 1 }));
        return;
    }

    const auto& product = productManager.getProduct (productId);
    if (product.jobState != ProductManager::idle || productManager.isHeld (productId))
        controller.cancelDownload (productId);
    else if (product.paused)
        productManager.resume ({ productId });
    else if (product.installState == ProductManager::outdated || product.installState == ProductManager::notInstalled)
        controller.download (productId);
}

//==============================================================================
void GUI_ProductCard::mouseDrag (const juce::MouseEvent& event)
{
    juce::Button::mouseDrag (event);

    // A few pixels of a shaking hand are still a click.
    if (draggedInQueue || event.mods.isPopupMenu() || event.getDistanceFromDragStart() < 6 || ! mayMoveInQueue())
        return;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        draggedInQueue = true;
        container->startDragging (productId, this);
    }
}

void GUI_ProductCard::mouseUp (const juce::MouseEvent& event)
{
    // After a drag the button no longer counts as pressed: released over the card, it would
    // otherwise click, and a click on a waiting card takes it off the queue.
    if (std::exchange (draggedInQueue, false))
        setState (buttonNormal);

    juce::Button::mouseUp (event);
}

//==============================================================================
void GUI_ProductCard::mouseEnter (const juce::MouseEvent& event)
{
    juce::Button::mouseEnter (event);
    animateTo (hover, 1.0f);
}

void GUI_ProductCard::mouseExit (const juce::MouseEvent& event)
{
    juce::Button::mouseExit (event);
    animateTo (hover, 0.0f);
}

void GUI_ProductCard::animateTo (Animated& value, float target)
{
    value.target = target;
    // A running timer picks up the new target at its next tick, so it is not restarted. Nothing
    // starts when the value is already there.
    if (! value.hasArrived() && ! isTimerRunning())
        startTimerHz (60);
}

void GUI_ProductCard::timerCallback()
{
    hover.tick();
    busy.tick();
    // Comes before the check below, so that the last step of a fade is drawn too.
    lookChanged();

    if (hover.hasArrived() && busy.hasArrived())
        stopTimer();
}

void GUI_ProductCard::iconLoaded (int id)
{
    if (id == productId)
        lookChanged();
}

void GUI_ProductCard::productStateChanged (int id)
{
    if (id != productId)
        return;

    animateTo (busy, showsRing (productManager.getProduct (id), productManager.isHeld (id)) ? 1.0f : 0.0f);
    showFailureReason();
    lookChanged();
}

void GUI_ProductCard::productProgressChanged (int id)
{
    if (id == productId)
        lookChanged();
}

void GUI_ProductCard::lookChanged()
{
    // An invalid picture is the mark for "draw again". Several changes between two frames
    // therefore cost one drawing.
    picture = {};
    repaint();
}

void GUI_ProductCard::showFailureReason()
{
    // Why the last download, check or install failed stays with the card until the next
    // one starts, as the log and depot say it.
    const auto reason = productManager.getFailureReason (productId);
    // An empty text removes the tooltip of an earlier failure.
    setTooltip (reason.isEmpty() ? juce::String() : "The last attempt failed: " + reason);
}

//==============================================================================
void GUI_ProductCard::resized()
{
    picture = {};
    // The button takes the square at the bottom right, below 137. A card of 180 × 190 gives m = 53
    // and a button of 45 × 45 at (131, 141); a card no higher than 137 leaves it without size.
    const auto m = juce::jmin (getWidth(), juce::jmax (0, getHeight() - 137));
    menuButton.setBounds (getWidth() - m + 4, 141, juce::jmax (0, m - 8), juce::jmax (0, getHeight() - 145));
}

void GUI_ProductCard::paintButton (juce::Graphics& g, bool, bool)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // A scroll moves the cards without changing them: the card is drawn once into a
    // picture, and each frame only copies it.
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const auto backdrop = findBackdrop (viewport);
    paintedScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    preparePicture (paintedScale, backdrop);

    const auto& image = backdrop.plainHere ? picture.opaque : picture.translucent;
    const auto show = [this, &g, &image] { g.drawImage (image, getLocalBounds().toFloat()); };

    // Under the pinned header the card fades out, so that it does not show through it.
    // Fading the opaque picture shows what fading the translucent one over the plain
    // colour would, as both are the same linear mix of it with the card.
    const auto [fadeStart, fadeHeight] = fadeOf (viewport);
    const auto top = viewport != nullptr ? viewport->getLocalPoint (this, juce::Point<int>()).y : 0;
    const auto y1 = fadeStart - top;
    auto d = fadeStart + fadeHeight - top;

    if (viewport == nullptr || d <= 0)
    {
        show();
        return;
    }

    if (y1 >= getHeight())
        return;

    d = juce::jmin (d, fadeHeight);
    const auto startAlpha = juce::jmax (0.0f, 1.0f - (float) d / (float) fadeHeight);

    // Rows above y1 stay transparent; the d rows after it rise to opaque, one row at a time.
    for (int row = juce::jmax (0, y1); row < juce::jmin (getHeight(), y1 + d); ++row)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, row, getWidth(), 1);
        g.setOpacity (startAlpha + (1.0f - startAlpha) * (float) (row - y1) / (float) d);
        show();
    }

    g.reduceClipRegion (0, juce::jmax (0, y1 + d), getWidth(), getHeight());
    show();
}

std::pair<int, int> GUI_ProductCard::fadeOf (const juce::Viewport* viewport)
{
    if (viewport == nullptr)
        return { 0, 0 };
    return { (int) viewport->getProperties().getWithDefault ("fadeStart", 115), (int) viewport->getProperties().getWithDefault ("fadeHeight", 20) };
}

void GUI_ProductCard::followPlace()
{
    // Copied whole onto pixels of their own, the opaque picture covers the card: the
    // frame then leaves out what lies behind it (filling the page behind every card took
    // a sixth of a frame). Only at a whole scale do the copies land on whole pixels, and
    // the scale is the one the card was last painted at, or its window's before that.
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const auto scale = paintedScale > 0.0f ? paintedScale : Solvi::InterfaceScale::of (*this);
    bool covers = false;
    if (viewport != nullptr && scale >= 1.0f && scale == std::round (scale))
    {
        const auto [fadeStart, fadeHeight] = fadeOf (viewport);
        covers = viewport->getLocalPoint (this, juce::Point<int>()).y >= fadeStart + fadeHeight && findBackdrop (viewport).plainHere;
    }
    setOpaque (covers);
}

GUI_ProductCard::Backdrop GUI_ProductCard::findBackdrop (const juce::Viewport* viewport) const
{
    const auto unplain = viewport != nullptr ? GUI_Background::unplainAreaBehind (*viewport) : std::nullopt;
    if (! unplain.has_value())
        return {};

    // A scroll moves the card up and down its column, inside the view and out of it.
    const auto here = viewport->getLocalArea (this, getLocalBounds());
    const auto column = here.getUnion (here.withY (0).withHeight (viewport->getHeight()));
    return { ! unplain->intersectsRectangle (here), ! unplain->intersectsRectangle (column) };
}

bool GUI_ProductCard::preparePicture (float scale)
{
    return preparePicture (scale, findBackdrop (findParentComponentOfClass<juce::Viewport>()));
}

bool GUI_ProductCard::preparePicture (float scale, Backdrop backdrop)
{
    if (getWidth() <= 0 || getHeight() <= 0 || scale <= 0.0f)
        return false;

    if (picture.scale != scale)
        picture = { {}, {}, scale, false };

    // The translucent picture is drawn once the card lies over a backdrop that is not
    // plain, not before: laying it on the plain colour took a third of drawing a card.
    bool drew = false;
    if (! backdrop.plainHere && ! picture.translucent.isValid())
    {
        picture.translucent = drawPicture (scale, false);
        drew = true;
    }

    if (backdrop.plainHere && ! picture.opaque.isValid())
    {
        if (picture.translucent.isValid())
            picture.opaque = onPlainBackdrop (picture.translucent);
        else
        {
            picture.opaque = drawPicture (scale, true);
            drew = true;
        }
    }

    // Out of the way of any backdrop but the plain one, the translucent picture is not
    // needed again.
    if (backdrop.plainInColumn)
        picture.translucent = {};

    return drew;
}

juce::Image GUI_ProductCard::drawPicture (float scale, bool onPlain)
{
    picture.covered = productManager.getProduct (productId).iconLoaded;

    const auto width = juce::roundToInt ((float) getWidth() * scale), height = juce::roundToInt ((float) getHeight() * scale);
    const auto format = onPlain ? juce::Image::RGB : juce::Image::ARGB;

    // Every card at rest in icon view starts from the same tinted square: blending it
    // took a third of drawing a card, and copying it is a memcpy.
    const auto fromRestingBase = getWidth() == iconWidth && getHeight() == iconHeight && hover.current <= 0.0f;
    auto image = fromRestingBase ? restingBase (format, scale).createCopy() : juce::Image (format, width, height, true);
    juce::Graphics g (image);
    if (onPlain && ! fromRestingBase)
        g.fillAll (Palette::content);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintCard (g, fromRestingBase, onPlain);
    return image;
}

const juce::Image& GUI_ProductCard::restingBase (juce::Image::PixelFormat format, float scale)
{
    // One per format, for the last scale asked: a window shows its cards at one.
    struct Base
    {
        juce::Image image;
        float scale = 0.0f;
    };
    static std::map<juce::Image::PixelFormat, Base> bases;

    auto& base = bases[format];
    if (base.scale != scale || ! base.image.isValid())
    {
        base = { juce::Image (format, juce::roundToInt ((float) iconWidth * scale), juce::roundToInt ((float) iconHeight * scale), true), scale };
        juce::Graphics g (base.image);
        if (format == juce::Image::RGB)
            g.fillAll (Palette::content);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintTint (g, (float) iconWidth, 0.0f);
    }
    return base.image;
}

void GUI_ProductCard::paintTint (juce::Graphics& g, float width, float hover)
{
    g.setColour (juce::Colour (0xffbcc6ff).withAlpha (0.125f + 0.055f * hover));
    g.fillRoundedRectangle ({ 0.0f, 0.0f, width, width }, 7.0f);
}

juce::Image GUI_ProductCard::onPlainBackdrop (const juce::Image& translucent)
{
    juce::Image opaque (juce::Image::RGB, translucent.getWidth(), translucent.getHeight(), false);
    juce::Graphics g (opaque);
    g.fillAll (Palette::content);
    g.drawImageAt (translucent, 0, 0);
    return opaque;
}

void GUI_ProductCard::adoptPicture (const Picture& other)
{
    const auto& image = other.translucent.isValid() ? other.translucent : other.opaque;
    if (! picture.isValid() && image.isValid() && image.getWidth() == juce::roundToInt ((float) getWidth() * other.scale)
        && image.getHeight() == juce::roundToInt ((float) getHeight() * other.scale))
        picture = other;
}

void GUI_ProductCard::paintCard (juce::Graphics& g, bool onRestingBase, bool onPlain)
{
    auto& product = productManager.getProduct (productId);
    if (! product.iconLoaded)
        iconLoader.decode (productId);
    const auto& style = styleOf (product);

    if (getWidth() > getHeight())
        paintListView (g, product);
    else
        paintIconView (g, product, juce::jmin (2.0f * hover.current, 1.0f), onRestingBase, onPlain);

    const auto title = product.name + " " + style.action;
    if (getTitle() != title)
        setTitle (title);
}

const ProductStateStyle& GUI_ProductCard::styleOf (const product::Instance& product) const
{
    // Held by the download window or a metered link, it waits as a queued one does, and a
    // click takes it off the queue as it does one.
    return productManager.isHeld (productId) ? ProductStateStyle::forJobState (ProductManager::queued) : ProductStateStyle::forProduct (product);
}

void GUI_ProductCard::paintListView (juce::Graphics& g, product::Instance& product)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto h = bounds.getHeight();

    g.setColour (juce::Colour (0x20000000));
    g.fillRoundedRectangle (bounds, 7.0f);
    drawCover (g, product, { 2.5f, 2.5f, h - 5.0f, h - 5.0f }, juce::jmin (2.0f * hover.current, 1.0f));

    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 15.0f));
    Solvi::LookAndFeel::drawWrappedText (g, product.name, { 1.1f * h, 0.0f, bounds.getWidth() - 1.1f * h, h },
                                         juce::Justification::centredLeft, 1.1f);
}

void GUI_ProductCard::paintIconView (juce::Graphics& g, product::Instance& product, float h, bool onRestingBase, bool onPlain)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const juce::Rectangle<float> square (0.0f, 0.0f, width, width);
    const auto& style = styleOf (product);

    if (! onRestingBase)
        paintTint (g, width, h);
    drawCover (g, product, square.reduced (6.0f), h, onRestingBase && onPlain);

    const auto isNew = ProductFilters::isNew (product, juce::Time::getCurrentTime());
    if (product.free || isNew)
    {
        const juce::Rectangle<float> badge (width - 54.0f, 8.0f, 46.0f, 23.0f);
        const auto colour = juce::Colour (product.free ? 0xff38bdf8 : 0xfffaa020);
        g.setColour (colour.withAlpha ((juce::uint8) 0x4d));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (colour);
        g.setFont (Solvi::LookAndFeel::fontFor (*this, 400, 12.0f));
        g.drawText (product.free ? "FREE" : "NEW", badge, juce::Justification::centred, false);
    }

    const int job = product.jobState;
    const auto paused = product.paused && job == ProductManager::idle;
    const auto held = productManager.isHeld (productId);
    const auto fraction = static_cast<double> (job == ProductManager::verifying || job == ProductManager::deleting ? product.verifyProgress
                                               : job == ProductManager::downloading || paused || held               ? product.fileFraction
                                                                                                                     : product.progress);

    if (busy.current >= 0.01f && fraction < 1.0)
    {
        g.setColour (Palette::sidebar.withAlpha (0.75f * busy.current));
        g.fillRoundedRectangle (square, 7.0f);

        const auto a = style.action.isNotEmpty() ? 23.0f : 0.0f;
        const auto ring = juce::Rectangle<float> (58.0f, 58.0f).withCentre ({ width / 2.0f, (width - a) / 2.0f });
        g.setColour (Palette::queueButton.withAlpha (0.75f * busy.current));
        g.drawEllipse (ring, 2.0f);

        const auto colour = style.labelColour.withAlpha (busy.current);
        juce::Path arc;
        arc.addCentredArc (ring.getCentreX(), ring.getCentreY(), ring.getWidth() / 2.0f, ring.getHeight() / 2.0f, 0.0f, 0.0f,
                           juce::MathConstants<float>::twoPi * (float) juce::jlimit (0.0, 1.0, fraction), true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setFont (Solvi::LookAndFeel::fontFor (*this, 400, 15.0f));
        g.drawText (juce::String ((int) (fraction * 100.0)) + "%", ring.translated (0.0f, paused ? -6.0f : 0.0f),
                    juce::Justification::centred, false);
        if (paused)
        {
            g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 11.0f));
            g.drawText ("Paused", ring.translated (0.0f, 10.0f), juce::Justification::centred, false);
        }
    }

    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 15.0f));
    Solvi::LookAndFeel::drawWrappedText (g, product.name, { 15.0f, width + 10.0f, width - 30.0f, height - width - 10.0f },
                                         juce::Justification::centredTop, 1.1f);

    if (style.action.isNotEmpty() && style.action != "installed")
    {
        const juce::Rectangle<float> pill (8.0f, width - 31.0f, width - 16.0f, 23.0f);
        g.setColour (Palette::header);
        g.fillRoundedRectangle (pill, 4.6f);
        g.setColour (style.actionColour.withAlpha (0.3f));
        g.fillRoundedRectangle (pill, 4.6f);
        g.setColour (style.actionColour);
        g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 13.0f));
        g.drawText (style.action.toUpperCase(), pill, juce::Justification::centred, false);
    }
}

namespace
{
/** The square of the cover in a card in icon view, and the part of the card a cover at rest
    covers: the square and the shadow a tenth of it below. */
const juce::Rectangle<float> iconViewCoverSquare { 6.0f, 6.0f, (float) GUI_ProductCard::iconWidth - 12.0f, (float) GUI_ProductCard::iconWidth - 12.0f };
constexpr float restingCoverHeight = 1.1f;
} // namespace

bool GUI_ProductCard::hasRestingCovers (float scale)
{
    return scale >= 1.0f && scale == std::round (scale);
}

juce::Image GUI_ProductCard::makeRestingCover (const std::array<juce::Image, 6>& images, double progress, float scale)
{
    const auto side = iconViewCoverSquare.getWidth();
    juce::Image cover (juce::Image::ARGB, (int) std::ceil (side * scale), (int) std::ceil (side * restingCoverHeight * scale), true);
    juce::Graphics g (cover);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawCoverImages (g, images, progress, { side, side }, 0.0f);
    return cover;
}

juce::Image GUI_ProductCard::layOnRestingBase (const juce::Image& restingCover, float scale)
{
    juce::Image laid (juce::Image::RGB, restingCover.getWidth(), restingCover.getHeight(), false);
    juce::Graphics g (laid);
    g.fillAll (Palette::content);
    // The tinted square as restingBase draws it, from where the cover's corner lies: whole
    // pixels away at a whole scale, so its edges fall on the same pixels.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (-iconViewCoverSquare.getX(), -iconViewCoverSquare.getY()).scaled (scale));
        paintTint (g, (float) iconWidth, 0.0f);
    }
    g.drawImageAt (restingCover, 0, 0);
    return laid;
}

void GUI_ProductCard::drawCover (juce::Graphics& g, product::Instance& product, juce::Rectangle<float> square, float h,
                                 bool onPlainRestingBase)
{
    if (! product.iconLoaded)
        return;

    const auto p = static_cast<double> (product.progress);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // At rest a card copies its cover, made once per product and scale: scaling the
    // images for every card drawn made a page's first frame and a typed letter as slow
    // as three frames. The copy lands on the same pixels only at a whole scale; at a
    // fraction of one the images are drawn, as the resampling would shift the edges.
    if (h <= 0.0f && (p == 0.0 || p == 1.0) && square == iconViewCoverSquare && hasRestingCovers (scale))
    {
        auto& cover = product.restingCover;
        if (! cover.image.isValid() || cover.scale != scale || cover.progress != p)
            cover = { makeRestingCover (product.images, p, scale), {}, scale, p };

        // Nothing lies under the cover yet but the resting base, which the opaque one
        // holds already: the copy is a memcpy, where the blend took half of a card's time.
        if (onPlainRestingBase && ! cover.onPlain.isValid())
            cover.onPlain = layOnRestingBase (cover.image, scale);
        const auto& image = onPlainRestingBase ? cover.onPlain : cover.image;

        g.setOpacity (1.0f);
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (square.getX(), square.getY()));
        return;
    }

    drawCoverImages (g, product.images, p, square, h);
}

void GUI_ProductCard::drawCoverImages (juce::Graphics& g, const std::array<juce::Image, 6>& images, double progress,
                                       juce::Rectangle<float> square, float h)
{
    const auto side = square.getWidth();
    const auto a = side * (0.1f - 0.034f * h);
    const auto iconArea = square.reduced (a);
    const auto b = 0.066f * h * side;
    const auto shadowArea = square.translated (0.0f, 0.1f * side).expanded (b);
    const auto p = (float) progress;

    const auto draw = [&g] (const juce::Image& image, juce::Rectangle<float> target, float opacity)
    {
        g.setOpacity (opacity);
        g.drawImage (image, target, juce::RectanglePlacement::stretchToFit);
    };

    if (p < 1.0f)
    {
        draw (images[5], shadowArea, 0.5f);
        draw (images[2], iconArea, 1.0f);
        if (h > 0.0f)
            draw (images[3], iconArea, h);
    }

    if (p > 0.0f)
    {
        const auto q = p * p;
        draw (images[4], shadowArea, 0.5f * q);
        if (h < 1.0f)
            draw (images[0], iconArea, q);
        if (h > 0.0f)
            draw (images[1], iconArea, h * q);
    }

    g.setOpacity (1.0f);
}
