// The opener plug-in: addresses and downloaded files in the system's handlers.
import { invoke } from '../invoke';

/** "http:", "https:", "mailto:" and "tel:" addresses only. */
export const openUrl = async (url: string) =>
	void (await invoke('plugin:opener|open_url', { url }));

/** A file below the Downloads folder; one that could run is revealed instead. */
export const openPath = async (path: string) =>
	void (await invoke('plugin:opener|open_path', { path }));

export const revealItemInDir = async (path: string) =>
	void (await invoke('plugin:opener|reveal_item_in_dir', { path }));
