// Saving bytes into the user's Downloads folder through the native
// `save_download` command: the core picks a free, safe name (numbered when the
// name is taken) and answers the saved file's full path.
import { invoke } from './invoke';

/** The name travels percent-encoded in "x-file-name"; the answer is the path written. */
export const saveDownload = (bytes: Uint8Array, name: string): Promise<string> =>
	invoke<string>('save_download', bytes, {
		headers: { 'x-file-name': encodeURIComponent(name) }
	});
