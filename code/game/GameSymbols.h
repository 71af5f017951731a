#pragma once
// The game's symbol table: the fixed set of named values the animation
// graphs, state control, NPC, player and combat code read and write on
// instances by 16-bit symbol instead of by text. MAIN_RegisterGameSymbols
// fills every global once at start-up, right after "symbol.ids" is loaded;
// each global then holds one reference to its symbol until the process ends.

#include "kivSys/Symbol.h"

enum
{
    kNumGameSymbols = 173,
};

// Interns every name (copied by the symbol manager) and stores it in its
// global. Running it again leaves every global with exactly one reference.
void MAIN_RegisterGameSymbols();
// Drops every global's reference (the game's shut-down, before the symbol
// table goes).
void MAIN_ReleaseGameSymbols();
// The text of game symbol `index` (0..kNumGameSymbols-1), in registration order.
const char* GetGameSymbolName(int index);
// The global of game symbol `index`.
const kiv::Symbol& GetGameSymbol(int index);

extern kiv::Symbol g_sym_groundslope_frontback;
extern kiv::Symbol g_sym_groundslope_leftright;
extern kiv::Symbol g_sym_gravity_frontback;
extern kiv::Symbol g_sym_gravity_leftright;
extern kiv::Symbol g_sym_melee_move_active_id;
extern kiv::Symbol g_sym_seize_actor_meter_delta;
extern kiv::Symbol g_sym_seize_attack_active_id;
extern kiv::Symbol g_sym_seize_meter_normalized;
extern kiv::Symbol g_sym_sync_anim_height_adjusted;
extern kiv::Symbol g_sym_sync_anim_wait;
extern kiv::Symbol g_sym_sync_anim_wait_trans;
extern kiv::Symbol g_sym_sync_anim_wait_rot;
extern kiv::Symbol g_sym_sync_anim_time_rot;
extern kiv::Symbol g_sym_sync_anim_time_trans;
extern kiv::Symbol g_sym_sync_anim_rot;
extern kiv::Symbol g_sym_sync_anim_pos;
extern kiv::Symbol g_sym_sync_anim_time;
extern kiv::Symbol g_sym_character_as_attacker_is_attacker_melee_collision_on;
extern kiv::Symbol g_sym_angle_to_melee_target;
extern kiv::Symbol g_sym_has_melee_target;
extern kiv::Symbol g_sym_attackobject;
extern kiv::Symbol g_sym_angle_to_jump_helper;
extern kiv::Symbol g_sym_angle_to_target;
extern kiv::Symbol g_sym_animtarget_isusertransform;
extern kiv::Symbol g_sym_animtarget_pos;
extern kiv::Symbol g_sym_animtarget_rot;
extern kiv::Symbol g_sym_animtarget_time;
extern kiv::Symbol g_sym_combat_target_acquired;
extern kiv::Symbol g_sym_cover_approach;
extern kiv::Symbol g_sym_cover_stepped_out;
extern kiv::Symbol g_sym_distance_to_jump_helper;
extern kiv::Symbol g_sym_distance_to_target;
extern kiv::Symbol g_sym_heroic_attack_active;
extern kiv::Symbol g_sym_post_attack_run_active;
extern kiv::Symbol g_sym_jump_horiz_dist;
extern kiv::Symbol g_sym_jump_vert_dist;
extern kiv::Symbol g_sym_jump_angle;
extern kiv::Symbol g_sym_jump_launch_dist;
extern kiv::Symbol g_sym_jump_total_time_in_air;
extern kiv::Symbol g_sym_npc_acceleration;
extern kiv::Symbol g_sym_npc_aimevadeangle;
extern kiv::Symbol g_sym_npc_aimevadehprim;
extern kiv::Symbol g_sym_npc_aiming;
extern kiv::Symbol g_sym_npc_ally_blocking_me;
extern kiv::Symbol g_sym_npc_angle_to_explosive;
extern kiv::Symbol g_sym_npc_angle_to_goal;
extern kiv::Symbol g_sym_npc_angle_to_next_corner;
extern kiv::Symbol g_sym_npc_angle_to_target;
extern kiv::Symbol g_sym_npc_angle_target_to_me;
extern kiv::Symbol g_sym_npc_armordestroyed;
extern kiv::Symbol g_sym_npc_at_cover;
extern kiv::Symbol g_sym_npc_attacking;
extern kiv::Symbol g_sym_npc_best_target_unreachable;
extern kiv::Symbol g_sym_npc_combat_active;
extern kiv::Symbol g_sym_npc_cover_invalidated;
extern kiv::Symbol g_sym_npc_cover_variation_index;
extern kiv::Symbol g_sym_npc_custom_nav_helper_pre_orient_pos;
extern kiv::Symbol g_sym_npc_custom_nav_helper_end_position;
extern kiv::Symbol g_sym_npc_custom_nav_helper_orientation;
extern kiv::Symbol g_sym_npc_custom_nav_helper_segment_pos;
extern kiv::Symbol g_sym_npc_custom_nav_helper_start_position;
extern kiv::Symbol g_sym_npc_custom_nav_helper_transition_position;
extern kiv::Symbol g_sym_npc_custom_nav_helper_speed;
extern kiv::Symbol g_sym_npc_custom_nav_helper_angle;
extern kiv::Symbol g_sym_npc_custom_nav_helper_subtype;
extern kiv::Symbol g_sym_npc_custom_nav_helper_dist_to_transition;
extern kiv::Symbol g_sym_npc_desired_move_speed_per_second;
extern kiv::Symbol g_sym_npc_distance_to_goal;
extern kiv::Symbol g_sym_npc_fired_upon;
extern kiv::Symbol g_sym_npc_friend_investigating_nearby;
extern kiv::Symbol g_sym_npc_gathering;
extern kiv::Symbol g_sym_npc_atgatherpoint;
extern kiv::Symbol g_sym_npcheadtrack_angletotarget;
extern kiv::Symbol g_sym_npcheadtrack_hastarget;
extern kiv::Symbol g_sym_npcheadtrack_timesincemajoryawchange;
extern kiv::Symbol g_sym_npcheadtrack_vertangletotarget;
extern kiv::Symbol g_sym_npc_heldobject;
extern kiv::Symbol g_sym_npc_high_alert;
extern kiv::Symbol g_sym_npc_incombat;
extern kiv::Symbol g_sym_npc_interaction_enter;
extern kiv::Symbol g_sym_npc_interaction_exit;
extern kiv::Symbol g_sym_npc_interaction_index;
extern kiv::Symbol g_sym_npc_investigating;
extern kiv::Symbol g_sym_npc_investigation_anim_index;
extern kiv::Symbol g_sym_npc_jump_from_ledge_to_ground_end_position;
extern kiv::Symbol g_sym_npc_jump_helper_is_hosted;
extern kiv::Symbol g_sym_npc_ledge_climb_up_orientation;
extern kiv::Symbol g_sym_npc_ledge_climb_up_position;
extern kiv::Symbol g_sym_npc_ledge_climb_down_orientation;
extern kiv::Symbol g_sym_npc_ledge_climb_down_position;
extern kiv::Symbol g_sym_npc_enter_cover_orientation;
extern kiv::Symbol g_sym_npc_using_markup_for_cover_enter;
extern kiv::Symbol g_sym_npc_using_markup_right_side;
extern kiv::Symbol g_sym_npc_enter_cover_markup_pos;
extern kiv::Symbol g_sym_npc_markup_is_braced;
extern kiv::Symbol g_sym_npc_melee_lunge_enabled;
extern kiv::Symbol g_sym_npc_melee_lunge_pos;
extern kiv::Symbol g_sym_npc_moveblend_right;
extern kiv::Symbol g_sym_npc_moveblend_forward;
extern kiv::Symbol g_sym_npc_movespeed;
extern kiv::Symbol g_sym_npc_movespeed_persecond;
extern kiv::Symbol g_sym_npc_nav_mesh_slope;
extern kiv::Symbol g_sym_npc_outofammo;
extern kiv::Symbol g_sym_npc_peek_now;
extern kiv::Symbol g_sym_npc_pinned;
extern kiv::Symbol g_sym_npc_ready_for_mobile_ranged_attack;
extern kiv::Symbol g_sym_npc_ready_for_mobile_ranged_reload;
extern kiv::Symbol g_sym_npc_ranged_attack_direction;
extern kiv::Symbol g_sym_npc_sideways_velocity;
extern kiv::Symbol g_sym_npc_stay_in_shooting_position;
extern kiv::Symbol g_sym_npc_stop_firing;
extern kiv::Symbol g_sym_npc_threataware;
extern kiv::Symbol g_sym_npc_threatcharge;
extern kiv::Symbol g_sym_npc_turnangle_initial;
extern kiv::Symbol g_sym_npc_turnangle;
extern kiv::Symbol g_sym_npc_turnangle_upcoming;
extern kiv::Symbol g_sym_npc_turnangle_last;
extern kiv::Symbol g_sym_npc_turnrate;
extern kiv::Symbol g_sym_npc_turnrate_filtered;
extern kiv::Symbol g_sym_npc_turntime;
extern kiv::Symbol g_sym_npc_turntime_upcoming;
extern kiv::Symbol g_sym_npc_turntime_sincelast;
extern kiv::Symbol g_sym_npc_denseprobe_turndirection;
extern kiv::Symbol g_sym_npc_using_suppressive_fire;
extern kiv::Symbol g_sym_npc_do_immediate_inair_state_change;
extern kiv::Symbol g_sym_npc_usingorientedmovement;
extern kiv::Symbol g_sym_npc_vertical_angle_to_target;
extern kiv::Symbol g_sym_npc_vertical_angle_to_melee_target;
extern kiv::Symbol g_sym_npc_markup_segment_pos;
extern kiv::Symbol g_sym_shield_destroyed;
extern kiv::Symbol g_sym_npc_client_motion_velocity_cm_per_sec;
extern kiv::Symbol g_sym_npc_client_motion_turn_rate_deg_per_sec;
extern kiv::Symbol g_sym_npc_main_slot_is_ranged_weapon;
extern kiv::Symbol g_sym_npc_action_melee_heroic_or_seize;
extern kiv::Symbol g_sym_turret_aiming_limit_max;
extern kiv::Symbol g_sym_turret_aiming_limit_min;
extern kiv::Symbol g_sym_turret_aiming_yaw_maxspeed;
extern kiv::Symbol g_sym_projectile_celebration_cooldown;
extern kiv::Symbol g_sym_projectileCelebrationCooldownEndTime;
extern kiv::Symbol g_sym_dual_weapon_fire_control;
extern kiv::Symbol g_sym_suppress_inventory_fire_hack;
extern kiv::Symbol g_sym_player_combat_status_forced;
extern kiv::Symbol g_sym_player_combat_arm_weapon_forced;
extern kiv::Symbol g_sym_player_cover_forced;
extern kiv::Symbol g_sym_player_combat_status_number_aware_enemies;
extern kiv::Symbol g_sym_player_combat_status_enemy_count;
extern kiv::Symbol g_sym_player_combat_status_close_enemy_count;
extern kiv::Symbol g_sym_player_combat_status_off_screen_close_enemy_count;
extern kiv::Symbol g_sym_player_combat_status_has_off_screen_threats;
extern kiv::Symbol g_sym_player_combat_status_ambush_enemy_count;
extern kiv::Symbol g_sym_player_combat_status_bow_destabilize_time_remaining;
extern kiv::Symbol g_sym_player_combat_status_closest_enemy_distance;
extern kiv::Symbol g_sym_player_combat_status_combat_run_forced;
extern kiv::Symbol g_sym_player_combat_status_apply_combat_run;
extern kiv::Symbol g_sym_player_injury_injured_status_forced_off;
extern kiv::Symbol g_sym_cover_standing;
extern kiv::Symbol g_sym_cover_crouch;
extern kiv::Symbol g_sym_cover_crouch_mp;
extern kiv::Symbol g_sym_cover_corner_lean;
extern kiv::Symbol g_sym_force_cover_crouch;
extern kiv::Symbol g_sym_cover_standing_exploration;
extern kiv::Symbol g_sym_player_combat_status_is_in_combat;
extern kiv::Symbol g_sym_player_combat_status_is_in_cine;
extern kiv::Symbol g_sym_player_do_not_force_away_items_after_iteract;
extern kiv::Symbol g_sym_trapped_in_ropesnare;
extern kiv::Symbol g_sym_player_camera_yawoffset_fromfirstaim;
extern kiv::Symbol g_sym_combat_camera_use_customstate;
extern kiv::Symbol g_sym_mpplayer_near_own_base;
extern kiv::Symbol g_sym_mpplayer_near_enemy_base;
extern kiv::Symbol g_sym_increased_vulnerability_to_ranged_attacks;
extern kiv::Symbol g_sym__armor_damage_this_frame;
extern kiv::Symbol g_sym_radio_in_progress;
extern kiv::Symbol g_sym_player_activate_ui_chosen_item_on_change;
