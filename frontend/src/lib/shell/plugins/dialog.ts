// The dialog plug-in: the open dialog. A folder picked here joins the
// file-system scope for the rest of the run (the folder and its direct entries).
import { invoke } from '../invoke';

export interface OpenDialogOptions {
	directory?: boolean;
	title?: string;
	defaultPath?: string;
}

/** The picked path, or null when the user cancelled. */
export const open = (options: OpenDialogOptions = {}) =>
	invoke<string | null>('plugin:dialog|open', { ...options, multiple: false });
