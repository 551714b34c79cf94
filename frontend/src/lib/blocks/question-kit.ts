// What the questions view hands each question card: the block's requests
// around the item store, the files of the "files" block, and the pickers'
// size check.
import { toast } from 'svelte-sonner';
import type { FileLike } from '$lib/api/customer-api';
import { actionFailed } from '$lib/frame/failure';
import { texts } from '$lib/texts';
import type { BlocksEnv } from './env';
import { MAX_UPLOAD } from './files';
import { type AnswerFile, readUploaded } from './questions';

export interface QuestionKitDeps {
	env: BlocksEnv;
	at: () => readonly [string, string, string];
}

export function questionKit({ env, at }: QuestionKitDeps) {
	return {
		/** Files within the size limit; the others are refused with a toast before any upload. */
		withinLimit(files: readonly File[]): File[] {
			const ok: File[] = [];
			for (const file of files) {
				if (file.size > MAX_UPLOAD) toast.error(texts.t.files.tooBig(file.name));
				else ok.push(file);
			}
			return ok;
		},
		/** Uploads one answer file of a question; null when it failed (shown). */
		async upload(item: string, file: FileLike): Promise<AnswerFile | null> {
			const [co, inst, key] = at();
			try {
				return readUploaded(await env.api.uploadAnswerFile(co, inst, key, item, file), file.name);
			} catch (error) {
				actionFailed(error);
				return null;
			}
		},
		removeFile(file: AnswerFile): Promise<void> {
			const [co, inst] = at();
			return env.api.remove(co, inst, file.block || 'files', file.id);
		},
		load(id: string, version?: number): Promise<Uint8Array> {
			const [co, inst] = at();
			return env.api.download(co, inst, 'files', id, version);
		},
		async save(file: { id: string; name: string }): Promise<string | null> {
			const [co, inst] = at();
			try {
				const bytes = await env.api.download(co, inst, 'files', file.id);
				const path = await env.platform.saveDownload(bytes, file.name);
				toast.success(texts.t.files.saved, {
					action: path
						? {
								label: texts.t.files.show,
								onClick: () => void env.platform.reveal(path).catch(() => undefined)
							}
						: undefined
				});
				return path;
			} catch (error) {
				actionFailed(error);
				throw error;
			}
		}
	};
}

export type QuestionKit = ReturnType<typeof questionKit>;

/** The files of a paste (screenshots); text and other content are left to the field. */
export function pastedFiles(event: ClipboardEvent): File[] {
	const items = event.clipboardData?.items;
	if (!items) return [];
	const files: File[] = [];
	for (const item of items) {
		if (item.kind !== 'file') continue;
		const file = item.getAsFile();
		if (file) files.push(file);
	}
	return files;
}

/** Cmd+Enter or Ctrl+Enter. */
export const isSendKey = (event: KeyboardEvent): boolean =>
	event.key === 'Enter' && (event.metaKey || event.ctrlKey);
