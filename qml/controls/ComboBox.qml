import QtQuick 2.15
import QtQuick.Templates 2.15 as T

// Drop-down list with a triangle indicator and rounded frame. Built on the templates with
// the style's sizes: the style's list, entries and pop-up would be loaded and made only to
// be replaced.
T.ComboBox {
    id: control

    property real radius: 8
    property color color: "#28a7e1"
    property color backgroundColor: "#FFFFFF"
    property color borderColor: "#28a7e1"

    readonly property color disabledColor: "#e3f4fb"

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    leftPadding: padding + (!control.mirrored || !indicator || !indicator.visible ? 0 : indicator.width + spacing)
    rightPadding: padding + (control.mirrored || !indicator || !indicator.visible ? 0 : indicator.width + spacing)
    hoverEnabled: true

    delegate: T.ItemDelegate {
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding,
                                 implicitIndicatorHeight + topPadding + bottomPadding)
        width: control.width
        spacing: 12
        padding: 12
        topPadding: padding - 1
        bottomPadding: padding + 1
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole])
                                   : modelData
            color: "#28a7e1"
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: parent.highlighted ? "#e3f4fb" : "transparent"
        }
    }

    indicator: Canvas {
        id: canvas
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 12
        height: 8
        contextType: "2d"

        property color fill: control.enabled ? "#28a7e1" : control.disabledColor
        onFillChanged: requestPaint()

        Connections {
            target: control
            function onPressedChanged() { canvas.requestPaint() }
        }

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fillStyle = canvas.fill
            ctx.fill()
        }
    }

    contentItem: Text {
        objectName: "comboText"
        leftPadding: 8
        rightPadding: control.indicator.width + control.spacing
        text: control.displayText
        font.family: control.font.family
        font.pointSize: control.font.pointSize
        font.bold: control.visualFocus
        color: control.enabled ? control.color : control.disabledColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 116
        implicitHeight: 36
        radius: control.radius
        color: control.backgroundColor
        border.color: control.borderColor
        border.width: control.visualFocus ? 2 : 1
    }

    popup: T.Popup {
        y: control.height - 1
        width: control.width
        implicitHeight: contentItem.implicitHeight + 2
        padding: 1

        contentItem: ListView {
            clip: true
            interactive: false
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }

        background: Rectangle {
            border.color: "#28a7e1"
            radius: control.radius
        }
    }
}
