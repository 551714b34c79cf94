// The ringing panel's tone: two short 440 Hz beeps every two seconds.
export function startRingtone(): () => void {
	let context: AudioContext;
	try {
		context = new AudioContext();
	} catch {
		return () => undefined;
	}
	const beep = (offset: number) => {
		const start = context.currentTime + offset;
		const oscillator = context.createOscillator();
		const gain = context.createGain();
		oscillator.frequency.value = 440;
		gain.gain.setValueAtTime(0.0001, start);
		gain.gain.exponentialRampToValueAtTime(0.15, start + 0.02);
		gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.2);
		oscillator.connect(gain).connect(context.destination);
		oscillator.start(start);
		oscillator.stop(start + 0.22);
	};
	const ring = () => {
		try {
			beep(0);
			beep(0.25);
		} catch {
			// No tone; the panel still shows.
		}
	};
	ring();
	const timer = setInterval(ring, 2000);
	return () => {
		clearInterval(timer);
		void context.close().catch(() => undefined);
	};
}
