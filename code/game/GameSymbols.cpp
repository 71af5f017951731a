#include "GameSymbols.h"

// Each symbol in its own 32-bit slot.
alignas(4) kiv::Symbol g_sym_groundslope_frontback;
alignas(4) kiv::Symbol g_sym_groundslope_leftright;
alignas(4) kiv::Symbol g_sym_gravity_frontback;
alignas(4) kiv::Symbol g_sym_gravity_leftright;
alignas(4) kiv::Symbol g_sym_melee_move_active_id;
alignas(4) kiv::Symbol g_sym_seize_actor_meter_delta;
alignas(4) kiv::Symbol g_sym_seize_attack_active_id;
alignas(4) kiv::Symbol g_sym_seize_meter_normalized;
alignas(4) kiv::Symbol g_sym_sync_anim_height_adjusted;
alignas(4) kiv::Symbol g_sym_sync_anim_wait;
alignas(4) kiv::Symbol g_sym_sync_anim_wait_trans;
alignas(4) kiv::Symbol g_sym_sync_anim_wait_rot;
alignas(4) kiv::Symbol g_sym_sync_anim_time_rot;
alignas(4) kiv::Symbol g_sym_sync_anim_time_trans;
alignas(4) kiv::Symbol g_sym_sync_anim_rot;
alignas(4) kiv::Symbol g_sym_sync_anim_pos;
alignas(4) kiv::Symbol g_sym_sync_anim_time;
alignas(4) kiv::Symbol g_sym_character_as_attacker_is_attacker_melee_collision_on;
alignas(4) kiv::Symbol g_sym_angle_to_melee_target;
alignas(4) kiv::Symbol g_sym_has_melee_target;
alignas(4) kiv::Symbol g_sym_attackobject;
alignas(4) kiv::Symbol g_sym_angle_to_jump_helper;
alignas(4) kiv::Symbol g_sym_angle_to_target;
alignas(4) kiv::Symbol g_sym_animtarget_isusertransform;
alignas(4) kiv::Symbol g_sym_animtarget_pos;
alignas(4) kiv::Symbol g_sym_animtarget_rot;
alignas(4) kiv::Symbol g_sym_animtarget_time;
alignas(4) kiv::Symbol g_sym_combat_target_acquired;
alignas(4) kiv::Symbol g_sym_cover_approach;
alignas(4) kiv::Symbol g_sym_cover_stepped_out;
alignas(4) kiv::Symbol g_sym_distance_to_jump_helper;
alignas(4) kiv::Symbol g_sym_distance_to_target;
alignas(4) kiv::Symbol g_sym_heroic_attack_active;
alignas(4) kiv::Symbol g_sym_post_attack_run_active;
alignas(4) kiv::Symbol g_sym_jump_horiz_dist;
alignas(4) kiv::Symbol g_sym_jump_vert_dist;
alignas(4) kiv::Symbol g_sym_jump_angle;
alignas(4) kiv::Symbol g_sym_jump_launch_dist;
alignas(4) kiv::Symbol g_sym_jump_total_time_in_air;
alignas(4) kiv::Symbol g_sym_npc_acceleration;
alignas(4) kiv::Symbol g_sym_npc_aimevadeangle;
alignas(4) kiv::Symbol g_sym_npc_aimevadehprim;
alignas(4) kiv::Symbol g_sym_npc_aiming;
alignas(4) kiv::Symbol g_sym_npc_ally_blocking_me;
alignas(4) kiv::Symbol g_sym_npc_angle_to_explosive;
alignas(4) kiv::Symbol g_sym_npc_angle_to_goal;
alignas(4) kiv::Symbol g_sym_npc_angle_to_next_corner;
alignas(4) kiv::Symbol g_sym_npc_angle_to_target;
alignas(4) kiv::Symbol g_sym_npc_angle_target_to_me;
alignas(4) kiv::Symbol g_sym_npc_armordestroyed;
alignas(4) kiv::Symbol g_sym_npc_at_cover;
alignas(4) kiv::Symbol g_sym_npc_attacking;
alignas(4) kiv::Symbol g_sym_npc_best_target_unreachable;
alignas(4) kiv::Symbol g_sym_npc_combat_active;
alignas(4) kiv::Symbol g_sym_npc_cover_invalidated;
alignas(4) kiv::Symbol g_sym_npc_cover_variation_index;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_pre_orient_pos;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_end_position;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_orientation;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_segment_pos;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_start_position;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_transition_position;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_speed;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_angle;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_subtype;
alignas(4) kiv::Symbol g_sym_npc_custom_nav_helper_dist_to_transition;
alignas(4) kiv::Symbol g_sym_npc_desired_move_speed_per_second;
alignas(4) kiv::Symbol g_sym_npc_distance_to_goal;
alignas(4) kiv::Symbol g_sym_npc_fired_upon;
alignas(4) kiv::Symbol g_sym_npc_friend_investigating_nearby;
alignas(4) kiv::Symbol g_sym_npc_gathering;
alignas(4) kiv::Symbol g_sym_npc_atgatherpoint;
alignas(4) kiv::Symbol g_sym_npcheadtrack_angletotarget;
alignas(4) kiv::Symbol g_sym_npcheadtrack_hastarget;
alignas(4) kiv::Symbol g_sym_npcheadtrack_timesincemajoryawchange;
alignas(4) kiv::Symbol g_sym_npcheadtrack_vertangletotarget;
alignas(4) kiv::Symbol g_sym_npc_heldobject;
alignas(4) kiv::Symbol g_sym_npc_high_alert;
alignas(4) kiv::Symbol g_sym_npc_incombat;
alignas(4) kiv::Symbol g_sym_npc_interaction_enter;
alignas(4) kiv::Symbol g_sym_npc_interaction_exit;
alignas(4) kiv::Symbol g_sym_npc_interaction_index;
alignas(4) kiv::Symbol g_sym_npc_investigating;
alignas(4) kiv::Symbol g_sym_npc_investigation_anim_index;
alignas(4) kiv::Symbol g_sym_npc_jump_from_ledge_to_ground_end_position;
alignas(4) kiv::Symbol g_sym_npc_jump_helper_is_hosted;
alignas(4) kiv::Symbol g_sym_npc_ledge_climb_up_orientation;
alignas(4) kiv::Symbol g_sym_npc_ledge_climb_up_position;
alignas(4) kiv::Symbol g_sym_npc_ledge_climb_down_orientation;
alignas(4) kiv::Symbol g_sym_npc_ledge_climb_down_position;
alignas(4) kiv::Symbol g_sym_npc_enter_cover_orientation;
alignas(4) kiv::Symbol g_sym_npc_using_markup_for_cover_enter;
alignas(4) kiv::Symbol g_sym_npc_using_markup_right_side;
alignas(4) kiv::Symbol g_sym_npc_enter_cover_markup_pos;
alignas(4) kiv::Symbol g_sym_npc_markup_is_braced;
alignas(4) kiv::Symbol g_sym_npc_melee_lunge_enabled;
alignas(4) kiv::Symbol g_sym_npc_melee_lunge_pos;
alignas(4) kiv::Symbol g_sym_npc_moveblend_right;
alignas(4) kiv::Symbol g_sym_npc_moveblend_forward;
alignas(4) kiv::Symbol g_sym_npc_movespeed;
alignas(4) kiv::Symbol g_sym_npc_movespeed_persecond;
alignas(4) kiv::Symbol g_sym_npc_nav_mesh_slope;
alignas(4) kiv::Symbol g_sym_npc_outofammo;
alignas(4) kiv::Symbol g_sym_npc_peek_now;
alignas(4) kiv::Symbol g_sym_npc_pinned;
alignas(4) kiv::Symbol g_sym_npc_ready_for_mobile_ranged_attack;
alignas(4) kiv::Symbol g_sym_npc_ready_for_mobile_ranged_reload;
alignas(4) kiv::Symbol g_sym_npc_ranged_attack_direction;
alignas(4) kiv::Symbol g_sym_npc_sideways_velocity;
alignas(4) kiv::Symbol g_sym_npc_stay_in_shooting_position;
alignas(4) kiv::Symbol g_sym_npc_stop_firing;
alignas(4) kiv::Symbol g_sym_npc_threataware;
alignas(4) kiv::Symbol g_sym_npc_threatcharge;
alignas(4) kiv::Symbol g_sym_npc_turnangle_initial;
alignas(4) kiv::Symbol g_sym_npc_turnangle;
alignas(4) kiv::Symbol g_sym_npc_turnangle_upcoming;
alignas(4) kiv::Symbol g_sym_npc_turnangle_last;
alignas(4) kiv::Symbol g_sym_npc_turnrate;
alignas(4) kiv::Symbol g_sym_npc_turnrate_filtered;
alignas(4) kiv::Symbol g_sym_npc_turntime;
alignas(4) kiv::Symbol g_sym_npc_turntime_upcoming;
alignas(4) kiv::Symbol g_sym_npc_turntime_sincelast;
alignas(4) kiv::Symbol g_sym_npc_denseprobe_turndirection;
alignas(4) kiv::Symbol g_sym_npc_using_suppressive_fire;
alignas(4) kiv::Symbol g_sym_npc_do_immediate_inair_state_change;
alignas(4) kiv::Symbol g_sym_npc_usingorientedmovement;
alignas(4) kiv::Symbol g_sym_npc_vertical_angle_to_target;
alignas(4) kiv::Symbol g_sym_npc_vertical_angle_to_melee_target;
alignas(4) kiv::Symbol g_sym_npc_markup_segment_pos;
alignas(4) kiv::Symbol g_sym_shield_destroyed;
alignas(4) kiv::Symbol g_sym_npc_client_motion_velocity_cm_per_sec;
alignas(4) kiv::Symbol g_sym_npc_client_motion_turn_rate_deg_per_sec;
alignas(4) kiv::Symbol g_sym_npc_main_slot_is_ranged_weapon;
alignas(4) kiv::Symbol g_sym_npc_action_melee_heroic_or_seize;
alignas(4) kiv::Symbol g_sym_turret_aiming_limit_max;
alignas(4) kiv::Symbol g_sym_turret_aiming_limit_min;
alignas(4) kiv::Symbol g_sym_turret_aiming_yaw_maxspeed;
alignas(4) kiv::Symbol g_sym_projectile_celebration_cooldown;
alignas(4) kiv::Symbol g_sym_projectileCelebrationCooldownEndTime;
alignas(4) kiv::Symbol g_sym_dual_weapon_fire_control;
alignas(4) kiv::Symbol g_sym_suppress_inventory_fire_hack;
alignas(4) kiv::Symbol g_sym_player_combat_status_forced;
alignas(4) kiv::Symbol g_sym_player_combat_arm_weapon_forced;
alignas(4) kiv::Symbol g_sym_player_cover_forced;
alignas(4) kiv::Symbol g_sym_player_combat_status_number_aware_enemies;
alignas(4) kiv::Symbol g_sym_player_combat_status_enemy_count;
alignas(4) kiv::Symbol g_sym_player_combat_status_close_enemy_count;
alignas(4) kiv::Symbol g_sym_player_combat_status_off_screen_close_enemy_count;
alignas(4) kiv::Symbol g_sym_player_combat_status_has_off_screen_threats;
alignas(4) kiv::Symbol g_sym_player_combat_status_ambush_enemy_count;
alignas(4) kiv::Symbol g_sym_player_combat_status_bow_destabilize_time_remaining;
alignas(4) kiv::Symbol g_sym_player_combat_status_closest_enemy_distance;
alignas(4) kiv::Symbol g_sym_player_combat_status_combat_run_forced;
alignas(4) kiv::Symbol g_sym_player_combat_status_apply_combat_run;
alignas(4) kiv::Symbol g_sym_player_injury_injured_status_forced_off;
alignas(4) kiv::Symbol g_sym_cover_standing;
alignas(4) kiv::Symbol g_sym_cover_crouch;
alignas(4) kiv::Symbol g_sym_cover_crouch_mp;
alignas(4) kiv::Symbol g_sym_cover_corner_lean;
alignas(4) kiv::Symbol g_sym_force_cover_crouch;
alignas(4) kiv::Symbol g_sym_cover_standing_exploration;
alignas(4) kiv::Symbol g_sym_player_combat_status_is_in_combat;
alignas(4) kiv::Symbol g_sym_player_combat_status_is_in_cine;
alignas(4) kiv::Symbol g_sym_player_do_not_force_away_items_after_iteract;
alignas(4) kiv::Symbol g_sym_trapped_in_ropesnare;
alignas(4) kiv::Symbol g_sym_player_camera_yawoffset_fromfirstaim;
alignas(4) kiv::Symbol g_sym_combat_camera_use_customstate;
alignas(4) kiv::Symbol g_sym_mpplayer_near_own_base;
alignas(4) kiv::Symbol g_sym_mpplayer_near_enemy_base;
alignas(4) kiv::Symbol g_sym_increased_vulnerability_to_ranged_attacks;
alignas(4) kiv::Symbol g_sym__armor_damage_this_frame;
alignas(4) kiv::Symbol g_sym_radio_in_progress;
alignas(4) kiv::Symbol g_sym_player_activate_ui_chosen_item_on_change;

namespace
{
struct GameSymbolEntry
{
    const char* m_name;
    kiv::Symbol* m_global;
};

const GameSymbolEntry kGameSymbols[kNumGameSymbols] = {
    {"groundslope_frontback", &g_sym_groundslope_frontback},
    {"groundslope_leftright", &g_sym_groundslope_leftright},
    {"gravity_frontback", &g_sym_gravity_frontback},
    {"gravity_leftright", &g_sym_gravity_leftright},
    {"melee_move_active_id", &g_sym_melee_move_active_id},
    {"seize_actor_meter_delta", &g_sym_seize_actor_meter_delta},
    {"seize_attack_active_id", &g_sym_seize_attack_active_id},
    {"seize_meter_normalized", &g_sym_seize_meter_normalized},
    {"sync_anim_height_adjusted", &g_sym_sync_anim_height_adjusted},
    {"sync_anim_wait", &g_sym_sync_anim_wait},
    {"sync_anim_wait_trans", &g_sym_sync_anim_wait_trans},
    {"sync_anim_wait_rot", &g_sym_sync_anim_wait_rot},
    {"sync_anim_time_rot", &g_sym_sync_anim_time_rot},
    {"sync_anim_time_trans", &g_sym_sync_anim_time_trans},
    {"sync_anim_rot", &g_sym_sync_anim_rot},
    {"sync_anim_pos", &g_sym_sync_anim_pos},
    {"sync_anim_time", &g_sym_sync_anim_time},
    {"character_as_attacker_is_attacker_melee_collision_on", &g_sym_character_as_attacker_is_attacker_melee_collision_on},
    {"angle_to_melee_target", &g_sym_angle_to_melee_target},
    {"has_melee_target", &g_sym_has_melee_target},
    {"attackobject", &g_sym_attackobject},
    {"angle_to_jump_helper", &g_sym_angle_to_jump_helper},
    {"angle_to_target", &g_sym_angle_to_target},
    {"animtarget_isusertransform", &g_sym_animtarget_isusertransform},
    {"animtarget_pos", &g_sym_animtarget_pos},
    {"animtarget_rot", &g_sym_animtarget_rot},
    {"animtarget_time", &g_sym_animtarget_time},
    {"combat_target_acquired", &g_sym_combat_target_acquired},
    {"cover_approach", &g_sym_cover_approach},
    {"cover_stepped_out", &g_sym_cover_stepped_out},
    {"distance_to_jump_helper", &g_sym_distance_to_jump_helper},
    {"distance_to_target", &g_sym_distance_to_target},
    {"heroic_attack_active", &g_sym_heroic_attack_active},
    {"post_attack_run_active", &g_sym_post_attack_run_active},
    {"jump_horiz_dist", &g_sym_jump_horiz_dist},
    {"jump_vert_dist", &g_sym_jump_vert_dist},
    {"jump_angle", &g_sym_jump_angle},
    {"jump_launch_dist", &g_sym_jump_launch_dist},
    {"jump_total_time_in_air", &g_sym_jump_total_time_in_air},
    {"npc_acceleration", &g_sym_npc_acceleration},
    {"npc_aimevadeangle", &g_sym_npc_aimevadeangle},
    {"npc_aimevadehprim", &g_sym_npc_aimevadehprim},
    {"npc_aiming", &g_sym_npc_aiming},
    {"npc_ally_blocking_me", &g_sym_npc_ally_blocking_me},
    {"npc_angle_to_explosive", &g_sym_npc_angle_to_explosive},
    {"npc_angle_to_goal", &g_sym_npc_angle_to_goal},
    {"npc_angle_to_next_corner", &g_sym_npc_angle_to_next_corner},
    {"npc_angle_to_target", &g_sym_npc_angle_to_target},
    {"npc_angle_target_to_me", &g_sym_npc_angle_target_to_me},
    {"npc_armordestroyed", &g_sym_npc_armordestroyed},
    {"npc_at_cover", &g_sym_npc_at_cover},
    {"npc_attacking", &g_sym_npc_attacking},
    {"npc_best_target_unreachable", &g_sym_npc_best_target_unreachable},
    {"npc_combat_active", &g_sym_npc_combat_active},
    {"npc_cover_invalidated", &g_sym_npc_cover_invalidated},
    {"npc_cover_variation_index", &g_sym_npc_cover_variation_index},
    {"npc_custom_nav_helper_pre_orient_pos", &g_sym_npc_custom_nav_helper_pre_orient_pos},
    {"npc_custom_nav_helper_end_position", &g_sym_npc_custom_nav_helper_end_position},
    {"npc_custom_nav_helper_orientation", &g_sym_npc_custom_nav_helper_orientation},
    {"npc_custom_nav_helper_segment_pos", &g_sym_npc_custom_nav_helper_segment_pos},
    {"npc_custom_nav_helper_start_position", &g_sym_npc_custom_nav_helper_start_position},
    {"npc_custom_nav_helper_transition_position", &g_sym_npc_custom_nav_helper_transition_position},
    {"npc_custom_nav_helper_speed", &g_sym_npc_custom_nav_helper_speed},
    {"npc_custom_nav_helper_angle", &g_sym_npc_custom_nav_helper_angle},
    {"npc_custom_nav_helper_subtype", &g_sym_npc_custom_nav_helper_subtype},
    {"npc_custom_nav_helper_dist_to_transition", &g_sym_npc_custom_nav_helper_dist_to_transition},
    {"npc_desired_move_speed_per_second", &g_sym_npc_desired_move_speed_per_second},
    {"npc_distance_to_goal", &g_sym_npc_distance_to_goal},
    {"npc_fired_upon", &g_sym_npc_fired_upon},
    {"npc_friend_investigating_nearby", &g_sym_npc_friend_investigating_nearby},
    {"npc_gathering", &g_sym_npc_gathering},
    {"npc_atgatherpoint", &g_sym_npc_atgatherpoint},
    {"npcheadtrack_angletotarget", &g_sym_npcheadtrack_angletotarget},
    {"npcheadtrack_hastarget", &g_sym_npcheadtrack_hastarget},
    {"npcheadtrack_timesincemajoryawchange", &g_sym_npcheadtrack_timesincemajoryawchange},
    {"npcheadtrack_vertangletotarget", &g_sym_npcheadtrack_vertangletotarget},
    {"npc_heldobject", &g_sym_npc_heldobject},
    {"npc_high_alert", &g_sym_npc_high_alert},
    {"npc_incombat", &g_sym_npc_incombat},
    {"npc_interaction_enter", &g_sym_npc_interaction_enter},
    {"npc_interaction_exit", &g_sym_npc_interaction_exit},
    {"npc_interaction_index", &g_sym_npc_interaction_index},
    {"npc_investigating", &g_sym_npc_investigating},
    {"npc_investigation_anim_index", &g_sym_npc_investigation_anim_index},
    {"npc_jump_from_ledge_to_ground_end_position", &g_sym_npc_jump_from_ledge_to_ground_end_position},
    {"npc_jump_helper_is_hosted", &g_sym_npc_jump_helper_is_hosted},
    {"npc_ledge_climb_up_orientation", &g_sym_npc_ledge_climb_up_orientation},
    {"npc_ledge_climb_up_position", &g_sym_npc_ledge_climb_up_position},
    {"npc_ledge_climb_down_orientation", &g_sym_npc_ledge_climb_down_orientation},
    {"npc_ledge_climb_down_position", &g_sym_npc_ledge_climb_down_position},
    {"npc_enter_cover_orientation", &g_sym_npc_enter_cover_orientation},
    {"npc_using_markup_for_cover_enter", &g_sym_npc_using_markup_for_cover_enter},
    {"npc_using_markup_right_side", &g_sym_npc_using_markup_right_side},
    {"npc_enter_cover_markup_pos", &g_sym_npc_enter_cover_markup_pos},
    {"npc_markup_is_braced", &g_sym_npc_markup_is_braced},
    {"npc_melee_lunge_enabled", &g_sym_npc_melee_lunge_enabled},
    {"npc_melee_lunge_pos", &g_sym_npc_melee_lunge_pos},
    {"npc_moveblend_right", &g_sym_npc_moveblend_right},
    {"npc_moveblend_forward", &g_sym_npc_moveblend_forward},
    {"npc_movespeed", &g_sym_npc_movespeed},
    {"npc_movespeed_persecond", &g_sym_npc_movespeed_persecond},
    {"npc_nav_mesh_slope", &g_sym_npc_nav_mesh_slope},
    {"npc_outofammo", &g_sym_npc_outofammo},
    {"npc_peek_now", &g_sym_npc_peek_now},
    {"npc_pinned", &g_sym_npc_pinned},
    {"npc_ready_for_mobile_ranged_attack", &g_sym_npc_ready_for_mobile_ranged_attack},
    {"npc_ready_for_mobile_ranged_reload", &g_sym_npc_ready_for_mobile_ranged_reload},
    {"npc_ranged_attack_direction", &g_sym_npc_ranged_attack_direction},
    {"npc_sideways_velocity", &g_sym_npc_sideways_velocity},
    {"npc_stay_in_shooting_position", &g_sym_npc_stay_in_shooting_position},
    {"npc_stop_firing", &g_sym_npc_stop_firing},
    {"npc_threataware", &g_sym_npc_threataware},
    {"npc_threatcharge", &g_sym_npc_threatcharge},
    {"npc_turnangle_initial", &g_sym_npc_turnangle_initial},
    {"npc_turnangle", &g_sym_npc_turnangle},
    {"npc_turnangle_upcoming", &g_sym_npc_turnangle_upcoming},
    {"npc_turnangle_last", &g_sym_npc_turnangle_last},
    {"npc_turnrate", &g_sym_npc_turnrate},
    {"npc_turnrate_filtered", &g_sym_npc_turnrate_filtered},
    {"npc_turntime", &g_sym_npc_turntime},
    {"npc_turntime_upcoming", &g_sym_npc_turntime_upcoming},
    {"npc_turntime_sincelast", &g_sym_npc_turntime_sincelast},
    {"npc_denseprobe_turndirection", &g_sym_npc_denseprobe_turndirection},
    {"npc_using_suppressive_fire", &g_sym_npc_using_suppressive_fire},
    {"npc_do_immediate_inair_state_change", &g_sym_npc_do_immediate_inair_state_change},
    {"npc_usingorientedmovement", &g_sym_npc_usingorientedmovement},
    {"npc_vertical_angle_to_target", &g_sym_npc_vertical_angle_to_target},
    {"npc_vertical_angle_to_melee_target", &g_sym_npc_vertical_angle_to_melee_target},
    {"npc_markup_segment_pos", &g_sym_npc_markup_segment_pos},
    {"shield_destroyed", &g_sym_shield_destroyed},
    {"npc_client_motion_velocity_cm_per_sec", &g_sym_npc_client_motion_velocity_cm_per_sec},
    {"npc_client_motion_turn_rate_deg_per_sec", &g_sym_npc_client_motion_turn_rate_deg_per_sec},
    {"npc_main_slot_is_ranged_weapon", &g_sym_npc_main_slot_is_ranged_weapon},
    {"npc_action_melee_heroic_or_seize", &g_sym_npc_action_melee_heroic_or_seize},
    {"turret_aiming_limit_max", &g_sym_turret_aiming_limit_max},
    {"turret_aiming_limit_min", &g_sym_turret_aiming_limit_min},
    {"turret_aiming_yaw_maxspeed", &g_sym_turret_aiming_yaw_maxspeed},
    {"projectile_celebration_cooldown", &g_sym_projectile_celebration_cooldown},
    {"projectileCelebrationCooldownEndTime", &g_sym_projectileCelebrationCooldownEndTime},
    {"dual_weapon_fire_control", &g_sym_dual_weapon_fire_control},
    {"suppress_inventory_fire_hack", &g_sym_suppress_inventory_fire_hack},
    {"player_combat_status_forced", &g_sym_player_combat_status_forced},
    {"player_combat_arm_weapon_forced", &g_sym_player_combat_arm_weapon_forced},
    {"player_cover_forced", &g_sym_player_cover_forced},
    {"player_combat_status_number_aware_enemies", &g_sym_player_combat_status_number_aware_enemies},
    {"player_combat_status_enemy_count", &g_sym_player_combat_status_enemy_count},
    {"player_combat_status_close_enemy_count", &g_sym_player_combat_status_close_enemy_count},
    {"player_combat_status_off_screen_close_enemy_count", &g_sym_player_combat_status_off_screen_close_enemy_count},
    {"player_combat_status_has_off_screen_threats", &g_sym_player_combat_status_has_off_screen_threats},
    {"player_combat_status_ambush_enemy_count", &g_sym_player_combat_status_ambush_enemy_count},
    {"player_combat_status_bow_destabilize_time_remaining", &g_sym_player_combat_status_bow_destabilize_time_remaining},
    {"player_combat_status_closest_enemy_distance", &g_sym_player_combat_status_closest_enemy_distance},
    {"player_combat_status_combat_run_forced", &g_sym_player_combat_status_combat_run_forced},
    {"player_combat_status_apply_combat_run", &g_sym_player_combat_status_apply_combat_run},
    {"player_injury_injured_status_forced_off", &g_sym_player_injury_injured_status_forced_off},
    {"cover_standing", &g_sym_cover_standing},
    {"cover_crouch", &g_sym_cover_crouch},
    {"cover_crouch_mp", &g_sym_cover_crouch_mp},
    {"cover_corner_lean", &g_sym_cover_corner_lean},
    {"force_cover_crouch", &g_sym_force_cover_crouch},
    {"cover_standing_exploration", &g_sym_cover_standing_exploration},
    {"player_combat_status_is_in_combat", &g_sym_player_combat_status_is_in_combat},
    {"player_combat_status_is_in_cine", &g_sym_player_combat_status_is_in_cine},
    {"player_do_not_force_away_items_after_iteract", &g_sym_player_do_not_force_away_items_after_iteract},
    {"trapped_in_ropesnare", &g_sym_trapped_in_ropesnare},
    {"player_camera_yawoffset_fromfirstaim", &g_sym_player_camera_yawoffset_fromfirstaim},
    {"combat_camera_use_customstate", &g_sym_combat_camera_use_customstate},
    {"mpplayer_near_own_base", &g_sym_mpplayer_near_own_base},
    {"mpplayer_near_enemy_base", &g_sym_mpplayer_near_enemy_base},
    {"increased_vulnerability_to_ranged_attacks", &g_sym_increased_vulnerability_to_ranged_attacks},
    {"_armor_damage_this_frame", &g_sym__armor_damage_this_frame},
    {"radio_in_progress", &g_sym_radio_in_progress},
    {"player_activate_ui_chosen_item_on_change", &g_sym_player_activate_ui_chosen_item_on_change},
};
} // namespace

void MAIN_RegisterGameSymbols()
{
    for (const GameSymbolEntry& e : kGameSymbols)
        *e.m_global = kiv::Symbol(e.m_name, true);
}

void MAIN_ReleaseGameSymbols()
{
    for (const GameSymbolEntry& e : kGameSymbols)
        *e.m_global = kiv::Symbol();
}

const char* GetGameSymbolName(int index)
{
    return index >= 0 && index < kNumGameSymbols ? kGameSymbols[index].m_name : "";
}

const kiv::Symbol& GetGameSymbol(int index)
{
    static const kiv::Symbol s_none;
    return index >= 0 && index < kNumGameSymbols ? *kGameSymbols[index].m_global : s_none;
}
