// Saving bytes the user asked for: into the Downloads folder under a safe,
// numbered name inside the app (then "Show" reveals the file), or as the
// browser's own download outside it, so that the "saved" notice is true there too.
import { toast } from 'svelte-sonner';
import { inShell } from '$lib/frame/platform';
import { saveDownload as saveInDownloads } from '$lib/shell/downloads';
import { revealItemInDir } from '$lib/shell/plugins/opener';
import { texts } from '$lib/texts';

/** The saved file's path inside the app; null when the browser took the download. */
export async function saveDownload(bytes: Uint8Array, name: string): Promise<string | null> {
	if (inShell()) return saveInDownloads(bytes, name);
	const url = URL.createObjectURL(new Blob([bytes as BlobPart]));
	const link = document.createElement('a');
	link.href = url;
	link.download = name;
	link.rel = 'noopener';
	document.body.append(link);
	link.click();
	link.remove();
	setTimeout(() => URL.revokeObjectURL(url), 60_000);
	return null;
}

/** Saves and shows the success notice, with "Show" when there is a file to reveal. */
export async function saveWithNotice(
	bytes: Uint8Array,
	name: string,
	notice: string
): Promise<void> {
	const path = await saveDownload(bytes, name);
	toast.success(notice, {
		...(path
			? {
					action: {
						label: texts.t.files.show,
						onClick: () => void revealItemInDir(path).catch((e) => console.warn('Reveal failed', e))
					}
				}
			: {})
	});
}
