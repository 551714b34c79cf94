// The files block's "add to the archive": offered when the archive is
// supported, installed and ready, for the files the archive takes.
import { archivable, archiveOffered } from './logic';
import { archiveApi } from './services';

export const archiveFileAction = {
	/** Asked once per files block. */
	offered: async (): Promise<boolean> => archiveOffered(await archiveApi.status()),
	/** Whether a file's name is one the archive takes (audio and video even before the audio pack). */
	accepts: archivable,
	add: (bytes: Uint8Array, name: string, tags: string[], language: string) =>
		archiveApi.addFile(bytes, name, tags, language)
};
