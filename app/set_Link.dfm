object Form2: TForm2
  Left = 231
  Top = 164
  Width = 406
  Height = 337
  Caption = 'Form2'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 128
    Top = 16
    Width = 52
    Height = 13
    Caption = '視訊選擇'
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
  end
  object Label2: TLabel
    Left = 128
    Top = 40
    Width = 52
    Height = 13
    Caption = '音訊來源'
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
  end
  object cbWantPreview: TCheckBox
    Left = 16
    Top = 16
    Width = 97
    Height = 17
    Caption = 'WantPreview'
    Checked = True
    State = cbChecked
    TabOrder = 0
  end
  object cbWantCapture: TCheckBox
    Left = 16
    Top = 40
    Width = 97
    Height = 17
    Caption = 'WantCapture'
    Checked = True
    State = cbChecked
    TabOrder = 1
  end
  object cbWantBitmaps: TCheckBox
    Left = 16
    Top = 64
    Width = 97
    Height = 17
    Caption = 'WantBitmaps'
    Checked = True
    State = cbChecked
    TabOrder = 2
  end
  object cbWantDVAudio: TCheckBox
    Left = 16
    Top = 88
    Width = 97
    Height = 17
    Caption = 'WantDVAudio'
    Checked = True
    State = cbChecked
    TabOrder = 3
  end
  object cbDoPreallocCaptureFile: TCheckBox
    Left = 16
    Top = 112
    Width = 97
    Height = 17
    Caption = 'DoPreallocCaptureFile'
    TabOrder = 4
  end
  object cbUseTempFile: TCheckBox
    Left = 16
    Top = 136
    Width = 97
    Height = 17
    Caption = 'UseTempFile'
    Checked = True
    State = cbChecked
    TabOrder = 5
  end
  object cbWantAudio: TCheckBox
    Left = 16
    Top = 160
    Width = 97
    Height = 17
    Caption = 'WantAudio'
    Checked = True
    State = cbChecked
    TabOrder = 6
  end
  object cbVComp: TCheckBox
    Left = 16
    Top = 200
    Width = 65
    Height = 17
    Caption = 'VComp'
    Checked = True
    State = cbChecked
    TabOrder = 7
  end
  object cbAComp: TCheckBox
    Left = 16
    Top = 224
    Width = 65
    Height = 17
    Caption = 'AComp'
    Checked = True
    State = cbChecked
    TabOrder = 8
  end
  object cbVSources: TComboBox
    Left = 192
    Top = 8
    Width = 145
    Height = 21
    ItemHeight = 13
    TabOrder = 9
    Text = ' '
  end
  object cbASources: TComboBox
    Left = 192
    Top = 32
    Width = 145
    Height = 21
    ItemHeight = 13
    TabOrder = 10
    Text = ' '
  end
  object cbVComps: TComboBox
    Left = 88
    Top = 200
    Width = 81
    Height = 21
    Enabled = False
    ItemHeight = 13
    TabOrder = 11
    Text = 'VComps'
  end
  object cbAComps: TComboBox
    Left = 88
    Top = 224
    Width = 81
    Height = 21
    Enabled = False
    ItemHeight = 13
    TabOrder = 12
    Text = 'AComps'
  end
  object Button1: TButton
    Left = 344
    Top = 8
    Width = 49
    Height = 49
    Caption = 'ok'
    TabOrder = 13
    OnClick = Button1Click
  end
  object feCaptureFile: TEdit
    Left = 8
    Top = 248
    Width = 121
    Height = 21
    TabOrder = 14
    Text = 'CaptureFile'
  end
  object feTempFile: TEdit
    Left = 8
    Top = 272
    Width = 121
    Height = 21
    TabOrder = 15
    Text = 'TempFile'
  end
  object cbDVResolution: TComboBox
    Left = 136
    Top = 104
    Width = 89
    Height = 21
    ItemHeight = 13
    TabOrder = 16
    Text = 'DVResolution'
  end
  object cbPixelFormat: TComboBox
    Left = 136
    Top = 128
    Width = 89
    Height = 21
    ItemHeight = 13
    TabOrder = 17
    Text = 'pf24bit'
  end
  object sePreallocSize: TCSpinEdit
    Left = 144
    Top = 160
    Width = 57
    Height = 22
    TabStop = True
    ParentColor = False
    TabOrder = 18
    Value = 1
  end
  object Memo1: TMemo
    Left = 256
    Top = 128
    Width = 113
    Height = 161
    Lines.Strings = (
      'Memo1')
    TabOrder = 19
  end
end
