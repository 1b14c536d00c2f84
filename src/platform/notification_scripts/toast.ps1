# Shows a two-line toast through the WinRT notification types (Windows PowerShell only:
# PowerShell 7 cannot load WinRT types). The identifier, the title and the text come from
# CORVANTIX_TOAST_APP_ID, CORVANTIX_TOAST_TITLE and CORVANTIX_TOAST_TEXT and go into the
# toast's XML as text nodes, so nothing of them is ever read as script or markup.
$ErrorActionPreference = 'Stop'
$manager = [Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = WindowsRuntime]
$xml = $manager::GetTemplateContent([Windows.UI.Notifications.ToastTemplateType]::ToastText02)
$lines = $xml.GetElementsByTagName('text')
[void]$lines.Item(0).AppendChild($xml.CreateTextNode([string]$env:CORVANTIX_TOAST_TITLE))
[void]$lines.Item(1).AppendChild($xml.CreateTextNode([string]$env:CORVANTIX_TOAST_TEXT))
$toast = [Windows.UI.Notifications.ToastNotification]::new($xml)
$manager::CreateToastNotifier([string]$env:CORVANTIX_TOAST_APP_ID).Show($toast)
