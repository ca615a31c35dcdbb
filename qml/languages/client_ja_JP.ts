<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>FirmwareManage</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quorvex data backup</source>
        <translation>データのバックアップ</translation>
    </message>
    <message>
        <source>Quorvex data restore</source>
        <translation>データの復元</translation>
    </message>
    <message>
        <source>The device is connecting...</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>The device is not connected or has not entered upgrade mode as instructed</source>
        <translation>Quorvex デバイスが見つかりません</translation>
    </message>
    <message>
        <source>The firmware entry in the catalog is invalid and was refused!</source>
        <translation>カタログのファームウェア項目が無効なため、使用しませんでした。</translation>
    </message>
    <message>
        <source>The firmware download failed!</source>
        <translation>ファームウェアのダウンロードに失敗しました。</translation>
    </message>
    <message>
        <source>The downloaded firmware does not match its checksum and was not used!</source>
        <translation>ダウンロードしたファームウェアのチェックサムが一致しないため、使用しませんでした。</translation>
    </message>
    <message>
        <source>The firmware could not be saved to the cache!</source>
        <translation>ファームウェアをキャッシュに保存できませんでした。</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrader</name>
    <message>
        <source>Boot Mode</source>
        <translation>起動モード</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Data Backup</source>
        <translation>データのバックアップ</translation>
    </message>
    <message>
        <source>Data Restore</source>
        <translation>データの復元</translation>
    </message>
    <message>
        <source>Firmware lost</source>
        <translation>ファームウェアが失われました。ファームウェアを更新してください。</translation>
    </message>
    <message>
        <source>LOCAL</source>
        <translation>ローカル</translation>
    </message>
    <message>
        <source>New Version</source>
        <translation>新しいバージョン</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>オンライン</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Restore Default</source>
        <translation>更新&amp;&amp;消去</translation>
    </message>
    <message>
        <source>SN: </source>
        <translation>シリアル番号:</translation>
    </message>
    <message>
        <source>The data will be erased and then restore default!</source>
        <translation>すべてのデータを消去しますか？</translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation>更新</translation>
    </message>
</context>
<context>
    <name>GuideStart</name>
    <message>
        <source>Connect Quorvex T8 to PC auto into upgrade mode.</source>
        <translation>Quorvex T8 をパソコンに接続してください</translation>
    </message>
    <message>
        <source>Connect Quorvex M5 to PC while holding the button
Release the button until the LED indicator is stable green.</source>
        <translation>1. ボタンを押したまま Quorvex M5 をパソコンに接続します
2. LED インジケーターが緑色で点灯し続けたらボタンを離します</translation>
    </message>
    <message>
        <source>Connect Quorvex K3 to PC while holding the button.
Release the button until the LED indicator is stable green.</source>
        <translation>1. ボタンを押したまま Quorvex K3 をパソコンに接続します
2. LED インジケーターが緑色で点灯し続けたらボタンを離します</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Quick start guide</source>
        <translation>使い方</translation>
    </message>
    <message>
        <source>Select product</source>
        <translation>製品</translation>
    </message>
</context>
<context>
    <name>K3Device</name>
    <message>
        <source>Corrupted file unauthorized!</source>
        <translation>無効なファイル</translation>
    </message>
    <message>
        <source>Data backup error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Erase error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Firmware data restore error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Firmware lost!</source>
        <translation>ファームウェアが失われました！</translation>
    </message>
    <message>
        <source>The firmware is empty!</source>
        <translation>無効なファイル</translation>
    </message>
    <message>
        <source>Write to flash data verify error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Write to flash error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Adapter information unavailable!</source>
        <translation>アダプターの情報を取得できません！</translation>
    </message>
    <message>
        <source>Data backup could not be saved!</source>
        <translation>データのバックアップを保存できませんでした！</translation>
    </message>
    <message>
        <source>Data backup saved!</source>
        <translation>データのバックアップを保存しました！</translation>
    </message>
    <message>
        <source>Data restore needs firmware 5.5.0 or later!</source>
        <translation>データの復元にはファームウェア 5.5.0 以降が必要です！</translation>
    </message>
    <message>
        <source>Data restored!</source>
        <translation>データを復元しました！</translation>
    </message>
    <message>
        <source>Default settings restored!</source>
        <translation>初期設定に戻しました！</translation>
    </message>
    <message>
        <source>Firmware updated successfully!</source>
        <translation>ファームウェアを更新しました！</translation>
    </message>
    <message>
        <source>The adapter does not answer!</source>
        <translation>アダプターが応答しません！</translation>
    </message>
    <message>
        <source>The backup file cannot be read!</source>
        <translation>バックアップファイルを読み込めません！</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>ファームウェアファイルがこのアダプターには大きすぎます！</translation>
    </message>
</context>
<context>
    <name>M5Device</name>
    <message>
        <source>Erase error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>更新が完了しました</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Update file md5 error!</source>
        <translation>エラー（MD5）</translation>
    </message>
    <message>
        <source>Update file type error!</source>
        <translation>無効なファイル</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>ファームウェアファイルがこのアダプターには大きすぎます！</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>русский</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Quorvex Firmware is already running!</source>
        <translation>Quorvex Firmware Tool は既に起動しています</translation>
    </message>
</context>
<context>
    <name>T8Device</name>
    <message>
        <source>Erase error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>更新が完了しました</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Update firmware file damag!</source>
        <translation>無効なファイル</translation>
    </message>
    <message>
        <source>Update invalid file!</source>
        <translation>無効なファイル</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>ファームウェアファイルがこのアダプターには大きすぎます！</translation>
    </message>
</context>
</TS>
