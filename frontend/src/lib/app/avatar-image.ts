// The profile photo as it is uploaded: made WebP of at most 512 px by the
// native core inside the app; otherwise, or when that fails, scaled on a canvas.
import { inShell } from '$lib/frame/platform';
import { invoke } from '$lib/shell';

const MAX_SIDE = 512;
const PHOTO_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

/** PNG, JPEG or WebP, by type or by name. */
export const isPhotoFile = (file: { type: string; name: string }): boolean =>
	PHOTO_TYPES.includes(file.type) || /\.(png|jpe?g|webp)$/i.test(file.name);

/** Each side scaled by min(1, 512 / the longer side), rounded, at least 1. */
export function scaledSize(width: number, height: number): { width: number; height: number } {
	const factor = Math.min(1, MAX_SIDE / Math.max(width, height, 1));
	return {
		width: Math.max(1, Math.round(width * factor)),
		height: Math.max(1, Math.round(height * factor))
	};
}

async function onCanvas(file: File): Promise<Blob> {
	const bitmap = await createImageBitmap(file);
	const size = scaledSize(bitmap.width, bitmap.height);
	const canvas = document.createElement('canvas');
	canvas.width = size.width;
	canvas.height = size.height;
	canvas.getContext('2d')?.drawImage(bitmap, 0, 0, size.width, size.height);
	bitmap.close();
	const png = file.type === 'image/png' || /\.png$/i.test(file.name);
	const blob = await new Promise<Blob | null>((resolve) =>
		canvas.toBlob(resolve, png ? 'image/png' : 'image/jpeg', 0.88)
	);
	if (!blob) throw new Error('canvas');
	return blob;
}

export async function prepareAvatar(file: File): Promise<Blob> {
	if (inShell()) {
		try {
			const bytes = new Uint8Array(await file.arrayBuffer());
			const webp = await invoke<ArrayBuffer>('optimize_image', bytes, {
				headers: { 'x-max-side': String(MAX_SIDE), 'x-quality': '85' }
			});
			return new Blob([webp], { type: 'image/webp' });
		} catch (error) {
			console.warn('Photo not optimised, scaling it here', error);
		}
	}
	return onCanvas(file);
}
