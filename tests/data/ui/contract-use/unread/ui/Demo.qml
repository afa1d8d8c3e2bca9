Item {
  Text { text: DemoTexts.title(Language.language) }
  property string k: "one_item"
  MouseArea { onClicked: Demo.pressed() }
}
