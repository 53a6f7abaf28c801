<Profile Name="HiFi">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQeltLustrane">
      <Property Name="Enable_LUSTRANE_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="LUSTRANE_LEVEL" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="SpeakersQuarter" DataFlow="Out">
    <ApoEffect Name="SpeakerQuarterEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuarterQeltLustrane">
      <Property Name="Enable_LUSTRANE_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="LUSTRANE_LEVEL" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQeltLustrane">
      <Property Name="Enable_LUSTRANE_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="LUSTRANE_LEVEL" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headset" DataFlow="Out">
    <ApoEffect Name="HeadsetEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadsetQeltLustrane">
      <Property Name="Enable_LUSTRANE_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="LUSTRANE_LEVEL" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="SPDIF" DataFlow="Out">
    <ApoEffect Name="SPDIFOutEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
