// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/screens/GUI_IconLoader.h"
#include "ui/toolkit/PathButton.h"
#include "ui/toolkit/WindowKeys.h"

class Controller;
struct ProductStateStyle;

/** One product in a page's grid: its cover (grey until downloaded, coloured once it is),
    its name, badges for free and new products, the state pill, and a ring with the
    progress while work runs. A click starts what the state offers (install, update) or
    stops the running work; the context menu offers the rest.

    In list view the card is a 40-pixel row with the cover and the name. */
class GUI_ProductCard final : public juce::Button, // and through it a settable tooltip client
                              public Solvi::ContextMenuSource,
                              private GUI_IconLoader::Listener,
                              private ProductManager::Listener,
                              private juce::Timer
{
public:
    static constexpr int iconWidth = 137, iconHeight = 197, listHeight = 40;

    /** The context menu's results. */
    enum MenuResult
    {
        uninstallItem = 1,
        verifyItem = 2,
        downloadItem = 4,
        versionHistoryItem = 5,
        pauseItem = 6,
        resumeItem = 7,
        moveToFrontItem = 8,
        moveToBackItem = 9,
        fileListOriginItem = 10 // shown, never chosen
    };

    GUI_ProductCard (ProductManager& productManager, Controller& controller, GUI_IconLoader& iconLoader);
    ~GUI_ProductCard() override;

    /** Shows a product: its images are asked for the first time it is shown. The width of
        a list-view card is its owner's to set. */
    void setProduct (int id, bool selected, bool iconView);
    int getProductId() const noexcept               { return productId; }

    /** The actions the product's state allows now. */
    juce::PopupMenu createContextMenu();

    /** Whether the product's download waits in the stored queue (queued, held or paused), so
        that it may change its place there; a running one keeps its place. */
    bool mayMoveInQueue() const;

    /** Does what the context menu's item `result` says; 0 (dismissed) does nothing. */
    void handleMenuResult (int result);

    /** The Menu key or Shift+F10 on the card: the context menu below it. */
    void showContextMenuFromKeyboard() override;

    /** The card as drawn at one pixel scale. Translucent, it shows what lies behind it;
        laid on the page's plain colour it is opaque, and drawing it is a copy where the
        translucent one is a blend (blending the cards made most of a frame's time at
        scale 2). A card draws the translucent one once it lies over a backdrop that is
        not plain, keeps it while a scroll may take it back there, and makes the opaque
        one from it when it leaves. */
    struct Picture
    {
        juce::Image translucent, opaque;
        float scale = 0.0f;
        bool covered = false; // drawn with the product's images there

        bool isValid() const noexcept { return translucent.isValid() || opaque.isValid(); }
    };

    /** Draws the card's picture at this pixel scale now, as its place asks, unless it is
        there already; false when there was nothing to draw. A scroll that brings the card
        into view then only copies it. */
    bool preparePicture (float scale);

    /** The pixel scale of the picture the card holds; 0 when it holds none. */
    float getPictureScale() const noexcept          { return picture.isValid() ? picture.scale : 0.0f; }

    /** Lets go of the product's images, which only serve to draw the picture; drawn
        again, the card asks the icon loader for them. */
    void releaseImages()                            { iconLoader.release (productId); }

    /** Lets go of the picture and of the product's images (a card far out of view need
        keep neither). */
    void dropPicture()                              { picture = {}; releaseImages(); }

    const Picture& getPicture() const noexcept      { return picture; }

    /** Whether the picture shows the product's cover (it was drawn with the images there). */
    bool pictureHasCover() const noexcept           { return picture.isValid() && picture.covered; }

    /** Takes a picture another card drew of the product this one shows now, if it fits. */
    void adoptPicture (const Picture& other);

    /** Says, after a scroll or a layout, whether the card now covers what lies behind it
        (see paintButton), so that the frame does not paint that first. */
    void followPlace();

    /** Lays a translucent picture on the page's plain colour: what drawing it there shows. */
    static juce::Image onPlainBackdrop (const juce::Image& translucent);

    /** The cover a card in icon view draws at rest with `progress` 0 or 1, made from the
        images the icon loader derives, at `scale` device pixels per logical pixel: the
        square of the cover and the shadow below it. Any thread. */
    static juce::Image makeRestingCover (const std::array<juce::Image, 6>& images, double progress, float scale);

    /** The cover at rest laid where a card at rest on the page's plain colour draws it:
        opaque, a card drawn there copies it instead of blending it. Any thread. */
    static juce::Image layOnRestingBase (const juce::Image& restingCover, float scale);

    /** Whether cards at `scale` copy their covers at rest (only at a whole scale do the
        copies land on the pixels drawing would). */
    static bool hasRestingCovers (float scale);

    float getBusyValue() const noexcept             { return busy.current; }
    bool isAnimating() const noexcept               { return isTimerRunning(); }

    //==============================================================================
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void clicked (const juce::ModifierKeys&) override;

    /** Inside a drag container (the queue page) a card that may move in the queue is
        dragged to its new place; a drag is no click. The drag's description is the
        product's id. */
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    /** The card's menu button: for keyboards and screen readers, so it shows only while it
        has the keyboard focus (the mouse uses the card itself). */
    struct KeyboardMenuButton final : public Solvi::PathButton
    {
        KeyboardMenuButton();
        void focusGained (FocusChangeType) override     { setAlpha (1.0f); }
        void focusLost (FocusChangeType) override       { setAlpha (0.0f); }
    };

    /** A value that moves towards its target by at most a step per animation tick. */
    struct Animated
    {
        float current = 0, target = 0, step = 0;
        bool hasArrived() const noexcept { return current == target; }
        void tick() noexcept { current = target > current ? juce::jmin (target, current + step) : juce::jmax (target, current - step); }
    };

    /** Draws the card; on the resting base, the tinted square is there already. */
    void paintCard (juce::Graphics&, bool onRestingBase, bool onPlain);
    void paintIconView (juce::Graphics&, product::Instance&, float hover, bool onRestingBase, bool onPlain);
    static void paintTint (juce::Graphics&, float width, float hover);
    /** The picture of a card in icon view at rest before anything of its product is drawn. */
    static const juce::Image& restingBase (juce::Image::PixelFormat, float scale);
    void paintListView (juce::Graphics&, product::Instance&);
    void drawCover (juce::Graphics&, product::Instance&, juce::Rectangle<float> square, float hover,
                    bool onPlainRestingBase = false);
    static void drawCoverImages (juce::Graphics&, const std::array<juce::Image, 6>& images, double progress,
                                 juce::Rectangle<float> square, float hover);
    void showContextMenu (juce::PopupMenu::Options options);
    void animateTo (Animated& value, float target);
    /** The product, its state or an animation changed what the card shows. */
    void lookChanged();
    const ProductStateStyle& styleOf (const product::Instance& product) const;
    /** The tooltip follows the product's last failure; asked when its state changes. */
    void showFailureReason();

    void iconLoaded (int id) override;
    void productsChanged() override { showFailureReason(); lookChanged(); }
    void productStateChanged (int id) override;
    void productProgressChanged (int id) override;
    void timerCallback() override;

    ProductManager& productManager;
    Controller& controller;
    GUI_IconLoader& iconLoader;
    int productId = 0;
    bool draggedInQueue = false;
    KeyboardMenuButton menuButton;
    Animated hover { 0, 0, 1.0f / 6.0f }, busy { 0, 0, 1.0f / 12.0f };

    /** What lies behind the card, seen from its viewport. */
    struct Backdrop
    {
        bool plainHere = false;     // the page's plain colour, where the card is now
        bool plainInColumn = false; // and wherever a scroll may take it
    };
    Backdrop findBackdrop (const juce::Viewport*) const;
    /** Where under the pinned header the cards fade out, and over how many rows. */
    static std::pair<int, int> fadeOf (const juce::Viewport*);
    bool preparePicture (float scale, Backdrop);
    juce::Image drawPicture (float scale, bool onPlainBackdrop);

    /** The card as last drawn, at the display's pixel scale; lookChanged() drops it. */
    Picture picture;
    float paintedScale = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_ProductCard)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ProductCard)
};
