object Form1: TForm1
  Left = 121
  Top = 141
  Width = 875
  Height = 307
  Caption = 'tavo'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Menu = MainMenu1
  OldCreateOrder = False
  OnClose = FormClose
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Panel1: TPanel
    Left = 155
    Top = 0
    Width = 712
    Height = 261
    Align = alRight
    Caption = 'Panel1'
    TabOrder = 0
    object cap: TVideoCapture
      Left = 1
      Top = 1
      Width = 352
      Height = 258
      DVResolution = dvrDontWorry
      WantBitmaps = True
      BitmapPixelFormat = pf24bit
      WantAudio = True
      WantDVAudio = True
      WantAudioPreview = True
      WantPreview = True
      WantCapture = True
      UseFrameRate = False
      UseTempFile = False
      UseTimeLimit = False
      TimeLimit = 0
      DoPreallocFile = False
      PreallocFileSize = 1
      Color = clAppWorkSpace
      OnBitmapGrabbed = capBitmapGrabbed
      OnFrameRendered = capFrameRendered
    end
    object Image1: TImage
      Left = 360
      Top = 0
      Width = 352
      Height = 258
      Stretch = True
    end
  end
  object Panel2: TPanel
    Left = 0
    Top = 0
    Width = 153
    Height = 261
    Align = alLeft
    Caption = 'Panel2'
    TabOrder = 1
    object RadioGroup1: TRadioGroup
      Left = 0
      Top = 0
      Width = 153
      Height = 121
      Caption = '選擇效果'
      Items.Strings = (
        '邊緣化'
        '底片效果'
        '正常'
        '灰階'
        '停止')
      TabOrder = 0
    end
    object Edit1: TEdit
      Left = -32
      Top = 120
      Width = 185
      Height = 21
      TabOrder = 1
      Text = ' '
    end
    object Button1: TButton
      Left = 80
      Top = 8
      Width = 67
      Height = 25
      Caption = '開始'
      TabOrder = 2
      OnClick = Button1Click
    end
    object Button2: TButton
      Left = 72
      Top = 88
      Width = 75
      Height = 25
      Caption = '存圖片檔'
      TabOrder = 3
      OnClick = Button2Click
    end
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 1
    OnTimer = Timer1Timer
  end
  object SavePictureDialog1: TSavePictureDialog
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '視訊裝置'
      object SetLink1: TMenuItem
        Caption = 'Set_Link'
        OnClick = SetLink1Click
      end
      object Setimage1: TMenuItem
        Caption = 'Set_image'
        object image2: TMenuItem
          Caption = 'set1'
          OnClick = image2Click
        end
        object image21: TMenuItem
          Caption = 'set2'
          OnClick = image21Click
        end
      end
      object Exit1: TMenuItem
        Caption = 'Exit'
        OnClick = Exit1Click
      end
    end
  end
end
