import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Controls.Universal 2.15

// Rounded push button; the text colour follows the Universal foreground set by the page.
// Built on the template with the style's sizes: the style's own button would be loaded and
// made only to have its text and background replaced.
T.Button {
    id: control

    property color backgroundColor: "#3DC24F"
    property color borderColor: "transparent"
    // The window draws the style's focus frame around a button reached with the keyboard.
    property bool useSystemFocusVisuals: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    padding: 8
    verticalPadding: padding - 4
    spacing: 8
    hoverEnabled: true
    font.capitalization: Font.MixedCase

    contentItem: Text {
        objectName: "buttonText"
        // "&&" stands for one ampersand; a single "&" marks a mnemonic and is not shown.
        text: control.text.replace(/&(&?)/g, "$1")
        font: control.font
        color: control.enabled ? control.Universal.foreground : control.Universal.chromeDisabledLowColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Long translations shrink a little before they would be cut.
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: Math.min(9, control.font.pointSize)
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 10
        border.width: 2
        border.color: control.borderColor
        color: control.backgroundColor
    }
}
