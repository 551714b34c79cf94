// The image-settings form: texts while typing, numbers when saved.
export interface ImageSettingsValue {
	enabled: boolean;
	maxSide: number;
	quality: number;
}

export interface ImageSettingsForm {
	enabled: boolean;
	maxSide: string;
	quality: string;
}

export const DEFAULT_IMAGE_FORM: ImageSettingsForm = {
	enabled: true,
	maxSide: '2000',
	quality: '82'
};

const whole = (text: string, min: number, max: number): number | null => {
	const t = text.trim();
	if (!/^\d+$/.test(t)) return null;
	const n = Number(t);
	return n >= min && n <= max ? n : null;
};

/** The numbers to save, or null while either field is out of range (ticked or not). */
export function imageSettingsToSave(form: ImageSettingsForm): ImageSettingsValue | null {
	const maxSide = whole(form.maxSide, 256, 8000);
	const quality = whole(form.quality, 40, 100);
	return maxSide === null || quality === null ? null : { enabled: form.enabled, maxSide, quality };
}

export const imageFormOf = (s: ImageSettingsValue): ImageSettingsForm => ({
	enabled: s.enabled,
	maxSide: String(s.maxSide),
	quality: String(s.quality)
});

export function readImageSettings(raw: unknown): ImageSettingsValue | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as Record<string, unknown>;
	if (typeof r.enabled !== 'boolean' || !Number.isFinite(r.maxSide) || !Number.isFinite(r.quality))
		return null;
	return { enabled: r.enabled, maxSide: r.maxSide as number, quality: r.quality as number };
}

export function imageSettingsChanged(
	form: ImageSettingsForm,
	saved: ImageSettingsValue | null
): boolean {
	if (!saved) return false;
	return (
		form.enabled !== saved.enabled ||
		form.maxSide.trim() !== String(saved.maxSide) ||
		form.quality.trim() !== String(saved.quality)
	);
}
