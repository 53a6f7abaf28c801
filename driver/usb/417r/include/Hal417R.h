// CHal417R: the variant of the 417R chips. The render endpoint is offered as 7.1 and folded to
// stereo by the family's render stream; speaker and headphone outputs are the family's jack
// terminals. Instead of the status thread, one product runs a button thread that polls the
// device's button every 50 ms and toggles its LEDs on each new press.
#pragma once
#include "FoldRenderChipHal.h"
#include "UsbStream417RRender.h"

constexpr ULONG kHal417RTag = PoolTag("417R");

class CHal417R : public TFoldRenderChipHal<CUSBStream417RRender> {
public:
    CHal417R(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);
    // The button thread has ended before anything of the variant goes.
    ~CHal417R() override;

    NTSTATUS ProbHW() override;
    NTSTATUS Start() override;
    NTSTATUS Stop() override;

    BOOLEAN ButtonThreadRunning() const { return m_ButtonThreadRunning; }

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;

private:
    NTSTATUS AttachEffectUnits();
    static VOID ButtonThreadProc(PVOID context);
    VOID RunButtonThread();
    NTSTATUS ReadButton(IUsbDeviceIo* io, PUCHAR value);
    NTSTATUS WriteRegister(IUsbDeviceIo* io, USHORT reg, UCHAR value);
    VOID StopButtonThread();

    BOOLEAN m_ButtonThreadEnabled;
    BOOLEAN m_ButtonThreadRunning;
    PKTHREAD m_ButtonThread;
    KTIMER m_Timer;
    KEVENT m_ButtonStop;
    KEVENT m_ButtonEnded;
};

NTSTATUS CreateHal417R(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
