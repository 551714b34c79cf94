// Images are made smaller (WebP, the company's largest side and quality) by the
// native core before they go to the server, when the company's settings ask
// for it. The settings are fetched once per company while the page lives.
import type { FileLike } from './customer-api';

const IMAGE_NAME = /\.(png|jpe?g|jfif|bmp|tiff?|webp)$/i;
const IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/bmp', 'image/tiff', 'image/webp']);

export interface ImageSettings {
	enabled: boolean;
	maxSide: number;
	quality: number;
}

export interface PrepareDeps {
	inShell: () => boolean;
	imageSettings: (co: string) => Promise<ImageSettings>;
	/** The optimise_image command: the bytes in, the WebP bytes out; rejects with the command's text. */
	optimize: (bytes: Uint8Array, maxSide: number, quality: number) => Promise<ArrayBuffer>;
	failedText: (detail: string) => string;
}

export const isImageFile = (file: FileLike): boolean =>
	IMAGE_NAME.test(file.name) || IMAGE_TYPES.has(file.type);

/** The name without its last extension, or "immagine" when that leaves nothing, then ".webp". */
export function webpName(name: string): string {
	const dot = name.lastIndexOf('.');
	const base = dot > 0 ? name.slice(0, dot) : dot === 0 ? '' : name;
	return `${base || 'immagine'}.webp`;
}

export function createImagePreparation(deps: PrepareDeps) {
	const cache = new Map<string, Promise<ImageSettings>>();

	function imageSettingsFor(co: string): Promise<ImageSettings> {
		let pending = cache.get(co);
		if (!pending) {
			pending = deps.imageSettings(co);
			cache.set(co, pending);
			// A failed request is not cached.
			pending.catch(() => cache.delete(co));
		}
		return pending;
	}

	const forgetImageSettings = (co: string): void => void cache.delete(co);

	async function prepareImage(co: string, file: FileLike, skip = false): Promise<FileLike> {
		if (skip || !deps.inShell() || !isImageFile(file)) return file;
		const settings = await imageSettingsFor(co);
		if (!settings.enabled) return file;
		const input = new Uint8Array(await file.arrayBuffer());
		let output: ArrayBuffer;
		try {
			output = await deps.optimize(input, settings.maxSide, settings.quality);
		} catch (error) {
			const detail = error instanceof Error ? error.message : String(error);
			throw new Error(deps.failedText(`${file.name}, ${detail}`));
		}
		if (/\.webp$/i.test(file.name) && output.byteLength === input.byteLength) return file;
		return new File([output], webpName(file.name), {
			type: 'image/webp',
			...(file.lastModified !== undefined ? { lastModified: file.lastModified } : {})
		});
	}

	return { prepareImage, imageSettingsFor, forgetImageSettings };
}
