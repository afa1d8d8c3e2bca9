// The two usage meters of the maker's service, 16 px inside the card:
// images proxied this week, links resolved today.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    objectName: "service_usage_counters"
    width: parent ? parent.width : 420
    implicitHeight: 16 + images.height + 12 + links.height + 16

    UsageMeter {
        id: images
        objectName: "image_usage_meter"
        x: 16
        y: 16
        width: Math.max(0, root.width - 32)
        label: GeneralSettingsTexts.usage_images_week(Language.language)
        counter: SettingsState.image_usage
    }
    UsageMeter {
        id: links
        objectName: "link_usage_meter"
        x: 16
        y: images.y + images.height + 12
        width: Math.max(0, root.width - 32)
        label: GeneralSettingsTexts.usage_links_today(Language.language)
        counter: SettingsState.link_resolve_usage
    }
}
